// Calling the controller through the NuGet package's managed API, ZELH8w.Net: the DLL of
// the process's bitness, arguments checked, failures as H8Exception with the last error.
// Built by H8Example.csproj beside it: dotnet build, then run the program it makes.
using System;
using System.Linq;
using ZELH8w;

static class Program
{
    static int Main()
    {
        try
        {
            H8Controller.EnsureLoaded();
            byte[] data = { 0x01, 0x02 };
            H8Controller.Send(0x60, 0x20, data);
            Console.WriteLine($"sent 0x20 with {data.Length} bytes");
            byte[] reply = H8Controller.SendThenRead(0x60, 0x10);   // 0 to 126 bytes
            string bytes = string.Concat(reply.Select(b => " " + b.ToString("x2")));
            Console.WriteLine($"reply to 0x10:{bytes} ({reply.Length} byte{(reply.Length == 1 ? "" : "s")})");
            return 0;
        }
        catch (H8Exception e)
        {
            // For example: "H8DLL_loaded answered 0: last error 0x2A380002 LibraryNotLoaded:
            // the twin's helper could not load x64\ZELH8w32\ZELH8w.dll (...)"
            Console.Error.WriteLine(e.Message);
            return 4;
        }
    }
}
