// Calling ZELH8w.dll from C#, built for AnyCPU (or <PlatformTarget>AnyCPU</PlatformTarget>),
// which runs 64-bit on 64-bit Windows and 32-bit elsewhere, or for x86 (-platform:x86).
// In the release's folder, with the machine's i2cW.dll put beside ZELH8w.dll and in
// x64\ZELH8w32, build it with the .NET Framework's csc or Mono's mcs, then run it:
//   build: mcs -platform:anycpu -out:client.exe docs/examples/client.cs
//   csc:   csc -platform:anycpu -out:client.exe docs\examples\client.cs
//   run:   client.exe
// The program's folder holds both DLLs as the release does:
//   ZELH8w.dll, i2cW.dll          the 32-bit DLL, for a 32-bit process
//   x64\ZELH8w.dll                the 64-bit twin, for a 64-bit process
//   x64\ZELH8w32\                 the twin's helper, the 32-bit DLL and i2cW.dll
// Before the first call, a 64-bit process loads the twin by its full path; DllImport then
// binds to the module already loaded under the name ZELH8w.dll.
using System;
using System.IO;
using System.Runtime.InteropServices;

static class H8
{
    // Every export is cdecl; the default for DllImport would be stdcall.
    [DllImport("ZELH8w.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern int H8DLL_loaded();

    [DllImport("ZELH8w.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern int H8SendCommandWData(int address, int command, byte[] data, int count);

    [DllImport("ZELH8w.dll", CallingConvention = CallingConvention.Cdecl)]
    public static extern int H8SendCommandThenRead(int address, int command,
                                                   [Out] byte[] buffer, out int count);

    // The most payload bytes of one reply: the read buffer needs this much room.
    public const int MaxPayload = 126;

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
            Console.Error.WriteLine("the controller is not reachable");
            return 3;
        }
        byte[] data = { 0x01, 0x02 };
        if (H8.H8SendCommandWData(0x60, 0x20, data, data.Length) != 1)
        {
            Console.Error.WriteLine("command 0x20 did not go out");
            return 4;
        }
        var buffer = new byte[H8.MaxPayload];   // always 126 bytes
        int count;
        if (H8.H8SendCommandThenRead(0x60, 0x10, buffer, out count) != 1)
        {
            Console.Error.WriteLine("command 0x10 got no valid reply");
            return 4;
        }
        Console.WriteLine("reply to 0x10: " + BitConverter.ToString(buffer, 0, count));
        return 0;
    }
}
