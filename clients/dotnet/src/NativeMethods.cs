using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Security;
using System.Threading;

namespace ZELH8w
{
    // The exports (every one cdecl; DllImport's default is stdcall), bound by name to the
    // ZELH8w.dll that Load() brought in for this process's bitness.
    [SuppressUnmanagedCodeSecurity]
    internal static class NativeMethods
    {
        private const string Dll = "ZELH8w.dll";
        private const uint LoadWithAlteredSearchPath = 0x8;

        // Null once the DLL of this bitness is loaded (or left to the system's search);
        // otherwise why it could not be.
        private static readonly Lazy<string> LoadFailure =
            new Lazy<string>(Preload, LazyThreadSafetyMode.ExecutionAndPublication);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true,
                   SetLastError = true)]
        internal static extern int H8DLL_loaded();

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true,
                   SetLastError = true)]
        internal static extern int H8SendCommandWData(int address, int command, byte[] data, int count);

        [DllImport(Dll, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true,
                   SetLastError = true)]
        internal static extern int H8SendCommandThenRead(int address, int command,
                                                         [Out] byte[] buffer, out int count);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true, SetLastError = true)]
        private static extern IntPtr LoadLibraryExW(string path, IntPtr file, uint flags);

        // Before the first call: the DLL of this process's bitness from the program's folder,
        // as the package lays it out (ZELH8w.dll for 32-bit, x64\ZELH8w.dll with its
        // ZELH8w32 folder for 64-bit), by its full path; the exports then bind to that module.
        // The managed assembly may live in the package cache, and the process's own folder may
        // be the .NET host's, so neither is where the DLL is.
        internal static void Load()
        {
            string failure = LoadFailure.Value;
            if (failure != null)
                throw new DllNotFoundException(failure);
        }

        private static string Preload()
        {
            string folder = AppDomain.CurrentDomain.BaseDirectory ?? "";
            string path = IntPtr.Size == 8 ? Path.Combine(folder, "x64", Dll) : Path.Combine(folder, Dll);
            if (!File.Exists(path))
                return null;  // placed elsewhere: the system's search finds it
            // Its imports (i2cW.dll for the 32-bit DLL) from its own folder first.
            if (LoadLibraryExW(path, IntPtr.Zero, LoadWithAlteredSearchPath) != IntPtr.Zero)
                return null;
            int error = Marshal.GetLastWin32Error();
            return "cannot load " + path + ": error " + error + (error == 126
                ? " (a DLL that it imports is missing: for the 32-bit ZELH8w.dll, the machine's i2cW.dll beside it)"
                : error == 193 ? " (a DLL of the other bitness)" : "");
        }
    }
}
