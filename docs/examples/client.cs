// Calling ZELH8w.dll from C#. The process must be 32-bit: build for x86
// (csc -platform:x86 client.cs, mcs -platform:x86 client.cs, or
// <PlatformTarget>x86</PlatformTarget>), with ZELH8w.dll and i2cW.dll beside the program.
using System;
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
}

static class Client
{
    static int Main()
    {
        if (IntPtr.Size != 4)
        {
            Console.Error.WriteLine("ZELH8w.dll is 32-bit: build this program for x86");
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
