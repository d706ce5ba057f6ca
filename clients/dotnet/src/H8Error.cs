namespace ZELH8w
{
    /// <summary>
    /// The last-error codes that the 64-bit ZELH8w.dll (the twin, which forwards each call to
    /// its 32-bit helper process) sets when a call fails for a reason of its own. Every other
    /// failure is the 32-bit DLL's own answer and carries whatever last error the system left.
    /// </summary>
    public enum H8Error
    {
        /// <summary>The twin's helper (x64\ZELH8w32\ZELH8w32host.exe) is missing or died as it started.</summary>
        HelperNotStarted = 0x2A380001,

        /// <summary>The helper could not load x64\ZELH8w32\ZELH8w.dll (most often: no i2cW.dll beside it).</summary>
        LibraryNotLoaded = 0x2A380002,

        /// <summary>The helper is of another version than the twin.</summary>
        VersionMismatch = 0x2A380003,

        /// <summary>The helper died during the call.</summary>
        HelperLost = 0x2A380004,

        /// <summary>Too many calls of this process were in flight at once.</summary>
        TooManyThreads = 0x2A380005,

        /// <summary>The helper refused the request.</summary>
        HelperRefused = 0x2A380006,

        /// <summary>The other end of the twin's pipe is not its helper.</summary>
        WrongPeer = 0x2A380007,
    }
}
