using System;
using System.Collections.Generic;
using System.ComponentModel;

namespace ZELH8w
{
    /// <summary>
    /// A call to the controller answered 0: the library is not loaded, the command lock stayed
    /// taken (10 s), the frame did not go out, the reply failed its check, or the 64-bit twin
    /// could not forward the call (<see cref="TwinError"/>).
    /// </summary>
    [Serializable]
    public sealed class H8Exception : Exception
    {
        /// <summary>Creates the exception for the call <paramref name="call"/> and the thread's last error.</summary>
        /// <param name="call">The export that answered 0, as the message names it.</param>
        /// <param name="lastError">The last error that the call left (0 when it set none).</param>
        public H8Exception(string call, int lastError)
            : base(Describe(call, lastError))
        {
            LastError = lastError;
            HResult = lastError;
        }

        private H8Exception(System.Runtime.Serialization.SerializationInfo info,
                            System.Runtime.Serialization.StreamingContext context)
            : base(info, context)
        {
            LastError = HResult;
        }

        /// <summary>The thread's last error right after the call (<c>GetLastError</c>).</summary>
        public int LastError { get; }

        /// <summary>The twin's reason, when the last error is one of its codes; otherwise null.</summary>
        public H8Error? TwinError => Reason(LastError) != null ? (H8Error)LastError : (H8Error?)null;

        // The twin's codes in words.
        private static readonly Dictionary<H8Error, string> Reasons = new Dictionary<H8Error, string>
        {
            [H8Error.HelperNotStarted] = "the 64-bit twin's helper x64\\ZELH8w32\\ZELH8w32host.exe is missing or did not start",
            [H8Error.LibraryNotLoaded] = "the twin's helper could not load x64\\ZELH8w32\\ZELH8w.dll (is the machine's i2cW.dll beside it?)",
            [H8Error.VersionMismatch] = "the twin's helper is of another version than the twin",
            [H8Error.HelperLost] = "the twin's helper died during the call",
            [H8Error.TooManyThreads] = "too many calls of this process were in flight at once",
            [H8Error.HelperRefused] = "the twin's helper refused the request",
            [H8Error.WrongPeer] = "the other end of the twin's pipe is not its helper",
        };

        /// <summary>The reason in words of one of the twin's codes; null for any other value.</summary>
        /// <param name="lastError">A last-error value.</param>
        public static string Reason(int lastError)
        {
            string reason;
            return Reasons.TryGetValue((H8Error)lastError, out reason) ? reason : null;
        }

        private static string Describe(string call, int lastError)
        {
            string text = call + " answered 0";
            if (lastError == 0)
                return text + " (the controller did not answer, or the library is not loaded)";
            string name = Enum.IsDefined(typeof(H8Error), lastError) ? ((H8Error)lastError).ToString() : null;
            string reason = Reason(lastError) ?? new Win32Exception(lastError).Message;
            return text + ": last error 0x" + lastError.ToString("X8") +
                   (name != null ? " " + name : "") + ": " + reason;
        }
    }
}
