// Calling ZELH8w.dll from C# with DllImport lines of its own (the NuGet package's ZELH8w.Net
// does all of this for you), built for AnyCPU (or <PlatformTarget>AnyCPU</PlatformTarget>),
// which runs 64-bit on 64-bit Windows and 32-bit elsewhere, or for x86 (-platform:x86).
// In the release's folder, with the machine's i2cW.dll put beside ZELH8w.dll and in
// x64\ZELH8w32, build it with the .NET Framework's csc or Mono's mcs, then run it:
//   build: mcs -platform:anycpu -out:client.exe docs/examples/client.cs
//   csc:   csc -platform:anycpu -out:client.exe docs\examples\client.cs
//   run:   client.exe
//   build: mcs -platform:x86 -out:client_x86.exe docs/examples/client.cs
//   run:   client_x86.exe
// On 64-bit Windows the AnyCPU build runs 64-bit, through the twin:
//   build x64: mcs -platform:anycpu -out:client.exe docs/examples/client.cs
//   run x64:   client.exe
// The program's folder holds both DLLs as the release does:
//   ZELH8w.dll, i2cW.dll          the 32-bit DLL, for a 32-bit process
//   x64\ZELH8w.dll                the 64-bit twin, for a 64-bit process
//   x64\ZELH8w32\                 the twin's helper, the 32-bit DLL and i2cW.dll
// Before the first call, a 64-bit process loads the twin by its full path; DllImport then
// binds to the module already loaded under the name ZELH8w.dll.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

static class H8
{
    // Every export is cdecl; the default for DllImport would be stdcall. SetLastError keeps
    // the last error that a call answering 0 leaves, for Marshal.GetLastWin32Error.
    [DllImport("ZELH8w.dll", CallingConvention = CallingConvention.Cdecl, SetLastError = true)]
    public static extern int H8DLL_loaded();

    [DllImport("ZELH8w.dll", CallingConvention = CallingConvention.Cdecl, SetLastError = true)]
    public static extern int H8SendCommandWData(int address, int command, byte[] data, int count);

    [DllImport("ZELH8w.dll", CallingConvention = CallingConvention.Cdecl, SetLastError = true)]
    public static extern int H8SendCommandThenRead(int address, int command,
                                                   [Out] byte[] buffer, out int count);

    // The most payload bytes of one reply: the read buffer needs this much room.
    public const int MaxPayload = 126;

    // The last errors that the 64-bit twin sets for failures of its own; any other value
    // is the system's.
    public enum TwinError
    {
        HelperNotStarted = 0x2A380001,   // x64\ZELH8w32\ZELH8w32host.exe missing or dead at start
        LibraryNotLoaded = 0x2A380002,   // the helper could not load ZELH8w32\ZELH8w.dll (i2cW.dll?)
        VersionMismatch = 0x2A380003,    // the helper is of another version
        HelperLost = 0x2A380004,         // the helper died during the call
        TooManyThreads = 0x2A380005,     // too many calls in flight at once
        HelperRefused = 0x2A380006,      // the helper refused the request
        WrongPeer = 0x2A380007,          // the pipe's other end is not the helper
    }

    // "CALL answered 0: last error 0xN NAME", for a call that answered 0.
    public static string Failed(string call)
    {
        int error = Marshal.GetLastWin32Error();
        string name = Enum.IsDefined(typeof(TwinError), error) ? " " + (TwinError)error : "";
        return call + " answered 0: last error 0x" + error.ToString("x8") + name;
    }

    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern IntPtr LoadLibraryW(string path);

    // The DLL of this process's bitness, from the program's own folder (never the
    // working folder or PATH). Returns false, with the reason in `error`, if it does not load.
    public static bool LoadForThisBitness(out string error)
    {
        error = null;
        if (!Environment.Is64BitProcess)
            return true;  // the 32-bit ZELH8w.dll beside the program, found by DllImport
        string twin = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "x64", "ZELH8w.dll");
        if (LoadLibraryW(twin) != IntPtr.Zero)
            return true;
        error = "cannot load " + twin + ": error " + Marshal.GetLastWin32Error();
        return false;
    }
}

static class Client
{
    static int Main()
    {
        string error;
        if (!H8.LoadForThisBitness(out error))
        {
            Console.Error.WriteLine(error);
            return 1;
        }
        if (H8.H8DLL_loaded() != 1)
        {
            Console.Error.WriteLine(H8.Failed("H8DLL_loaded") + " (the controller is not ready)");
            return 3;
        }
        byte[] data = { 0x01, 0x02 };
        if (H8.H8SendCommandWData(0x60, 0x20, data, data.Length) != 1)
        {
            Console.Error.WriteLine(H8.Failed("H8SendCommandWData"));
            return 4;
        }
        Console.WriteLine("sent 0x20 with " + data.Length + " bytes");
        var buffer = new byte[H8.MaxPayload];   // always 126 bytes
        int count;
        if (H8.H8SendCommandThenRead(0x60, 0x10, buffer, out count) != 1)
        {
            Console.Error.WriteLine(H8.Failed("H8SendCommandThenRead"));
            return 4;
        }
        var line = new StringBuilder("reply to 0x10:");
        for (int i = 0; i < count; ++i)
            line.Append(' ').Append(buffer[i].ToString("x2"));
        line.Append(" (").Append(count).Append(count == 1 ? " byte)" : " bytes)");
        Console.WriteLine(line);
        return 0;
    }
}
