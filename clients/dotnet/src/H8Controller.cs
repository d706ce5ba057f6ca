using System;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

namespace ZELH8w
{
    /// <summary>
    /// Commands to the H8 controller on the machine's I2C bus, through ZELH8w.dll: the 32-bit
    /// DLL in a 32-bit process, the 64-bit twin (x64\ZELH8w.dll) in a 64-bit one. Every member
    /// may be called from any number of threads at once: the DLL runs one transaction at a time
    /// on the bus, machine-wide, and the others wait for it.
    /// </summary>
    /// <remarks>
    /// A call that fails throws <see cref="H8Exception"/> with the thread's last error; each
    /// <c>Try</c> form returns false instead (<see cref="Marshal.GetLastWin32Error"/> then gives
    /// the same last error). Arguments are checked before anything is sent. A send-then-read
    /// may wait up to 10 s for the command lock and wakes the controller first when it sleeps;
    /// a send waits for the lock as long as another transaction holds it: from a UI thread, use
    /// the asynchronous forms.
    /// </remarks>
    public static class H8Controller
    {
        /// <summary>The most payload bytes that one reply carries.</summary>
        public const int MaxPayload = 126;

        /// <summary>The most data bytes that <see cref="Send"/> takes in one frame.</summary>
        public const int MaxData = 253;

        // Each thread's reply buffer: the DLL writes up to 126 bytes into it.
        [ThreadStatic] private static byte[] replyBuffer;

        /// <summary>
        /// True when the library opened the I2C channel and the register device as it was loaded
        /// and is ready for commands (H8DLL_loaded); false otherwise.
        /// </summary>
        /// <exception cref="DllNotFoundException">ZELH8w.dll of this process's bitness is not beside the program.</exception>
        public static bool IsLoaded
        {
            get
            {
                NativeMethods.Load();
                return NativeMethods.H8DLL_loaded() == 1;
            }
        }

        /// <summary>Throws when the library is not ready for commands (<see cref="IsLoaded"/> is false).</summary>
        /// <exception cref="H8Exception">H8DLL_loaded answered 0; through the twin, with its reason.</exception>
        /// <exception cref="DllNotFoundException">ZELH8w.dll of this process's bitness is not beside the program.</exception>
        public static void EnsureLoaded()
        {
            if (!IsLoaded)
                throw new H8Exception("H8DLL_loaded", Marshal.GetLastWin32Error());
        }

        /// <summary>Sends the command and its data bytes to the controller; reads no reply.</summary>
        /// <param name="address">The controller's I2C address, 0 to 255.</param>
        /// <param name="command">The command byte, 0 to 255.</param>
        /// <param name="data">The data bytes, 0 to <see cref="MaxData"/> of them.</param>
        /// <exception cref="ArgumentOutOfRangeException">An address or command outside 0 to 255, or more than 253 data bytes.</exception>
        /// <exception cref="ArgumentNullException"><paramref name="data"/> is null.</exception>
        /// <exception cref="H8Exception">The frame did not go out (the call answered 0).</exception>
        public static void Send(int address, int command, byte[] data)
        {
            if (!TrySend(address, command, data))
                throw new H8Exception("H8SendCommandWData", Marshal.GetLastWin32Error());
        }

        /// <summary>As <see cref="Send"/>, but returns false instead of throwing when the call answers 0.</summary>
        /// <param name="address">The controller's I2C address, 0 to 255.</param>
        /// <param name="command">The command byte, 0 to 255.</param>
        /// <param name="data">The data bytes, 0 to <see cref="MaxData"/> of them.</param>
        /// <returns>True when the whole frame went out.</returns>
        /// <exception cref="ArgumentOutOfRangeException">An address or command outside 0 to 255, or more than 253 data bytes.</exception>
        /// <exception cref="ArgumentNullException"><paramref name="data"/> is null.</exception>
        public static bool TrySend(int address, int command, byte[] data)
        {
            CheckTarget(address, command);
            CheckData(data);
            NativeMethods.Load();
            return NativeMethods.H8SendCommandWData(address, command, data, data.Length) == 1;
        }

        /// <summary>Sends the command and returns the payload of the controller's reply.</summary>
        /// <param name="address">The controller's I2C address, 0 to 255.</param>
        /// <param name="command">The command byte, 0 to 255.</param>
        /// <returns>The reply's payload, 0 to <see cref="MaxPayload"/> bytes.</returns>
        /// <exception cref="ArgumentOutOfRangeException">An address or command outside 0 to 255.</exception>
        /// <exception cref="H8Exception">No valid reply (the call answered 0).</exception>
        public static byte[] SendThenRead(int address, int command)
        {
            byte[] payload;
            if (!TrySendThenRead(address, command, out payload))
                throw new H8Exception("H8SendCommandThenRead", Marshal.GetLastWin32Error());
            return payload;
        }

        /// <summary>As <see cref="SendThenRead"/>, but returns false instead of throwing when the call answers 0.</summary>
        /// <param name="address">The controller's I2C address, 0 to 255.</param>
        /// <param name="command">The command byte, 0 to 255.</param>
        /// <param name="payload">The reply's payload; null when the call failed.</param>
        /// <returns>True when a valid reply came.</returns>
        /// <exception cref="ArgumentOutOfRangeException">An address or command outside 0 to 255.</exception>
        public static bool TrySendThenRead(int address, int command, out byte[] payload)
        {
            CheckTarget(address, command);
            byte[] buffer = replyBuffer ?? (replyBuffer = new byte[MaxPayload]);
            int count;
            NativeMethods.Load();
            if (NativeMethods.H8SendCommandThenRead(address, command, buffer, out count) != 1 || count < 0 || count > MaxPayload)
            {
                payload = null;
                return false;
            }
            payload = new byte[count];
            Buffer.BlockCopy(buffer, 0, payload, 0, count);
            return true;
        }

        /// <summary>
        /// <see cref="Send"/> on a thread-pool thread, for callers that must not block (a UI thread).
        /// </summary>
        /// <remarks>
        /// Cancellation counts only until the call starts: a call that has started waits for the
        /// command lock and, once on the bus, runs to its end, whatever the token says; the task
        /// then has the call's own result.
        /// </remarks>
        /// <param name="address">The controller's I2C address, 0 to 255.</param>
        /// <param name="command">The command byte, 0 to 255.</param>
        /// <param name="data">The data bytes, 0 to <see cref="MaxData"/> of them.</param>
        /// <param name="cancellationToken">Cancels the call if it has not started yet.</param>
        /// <exception cref="ArgumentOutOfRangeException">An address or command outside 0 to 255, or more than 253 data bytes.</exception>
        /// <exception cref="ArgumentNullException"><paramref name="data"/> is null.</exception>
        public static Task SendAsync(int address, int command, byte[] data,
                                     CancellationToken cancellationToken = default(CancellationToken))
        {
            CheckTarget(address, command);
            CheckData(data);
            return Task.Run(() => Send(address, command, data), cancellationToken);
        }

        /// <summary>
        /// <see cref="SendThenRead"/> on a thread-pool thread, for callers that must not block (a UI thread).
        /// </summary>
        /// <remarks>
        /// Cancellation counts only until the call starts: a call that has started waits for the
        /// command lock and, once on the bus, runs to its end, whatever the token says; the task
        /// then has the call's own result.
        /// </remarks>
        /// <param name="address">The controller's I2C address, 0 to 255.</param>
        /// <param name="command">The command byte, 0 to 255.</param>
        /// <param name="cancellationToken">Cancels the call if it has not started yet.</param>
        /// <returns>The reply's payload, 0 to <see cref="MaxPayload"/> bytes.</returns>
        /// <exception cref="ArgumentOutOfRangeException">An address or command outside 0 to 255.</exception>
        public static Task<byte[]> SendThenReadAsync(int address, int command,
                                                     CancellationToken cancellationToken = default(CancellationToken))
        {
            CheckTarget(address, command);
            return Task.Run(() => SendThenRead(address, command), cancellationToken);
        }

        private static void CheckData(byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException(nameof(data));
            if (data.Length > MaxData)
                throw new ArgumentOutOfRangeException(nameof(data), data.Length,
                    "at most " + MaxData + " data bytes go in one frame");
        }

        private static void CheckTarget(int address, int command)
        {
            if (address < 0 || address > 255)
                throw new ArgumentOutOfRangeException(nameof(address), address, "an I2C address is 0 to 255");
            if (command < 0 || command > 255)
                throw new ArgumentOutOfRangeException(nameof(command), command, "a command is 0 to 255");
        }
    }
}
