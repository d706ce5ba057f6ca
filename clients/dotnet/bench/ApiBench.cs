// What the managed API adds to a send-then-read: ZELH8w.Net's SendThenRead against the
// export called directly (as a C client calls it: a DllImport of the same export, with
// the caller's buffer), interleaved in one process through the same DLL, so that drift of
// the machine or of Wine falls on both alike; and the bytes allocated per call.
//   ApiBench ROUNDS   (against the simulated controller: command 0x10 answers 3 bytes)
// Prints CSV: dotnet,BITS,API median us,direct median us,added us,added % of direct,
// API bytes per call,payload array bytes,direct bytes per call,rounds
using System;
using System.Diagnostics;
using System.Runtime.InteropServices;
using ZELH8w;

static class ApiBench
{
    [DllImport("ZELH8w.dll", CallingConvention = CallingConvention.Cdecl)]
    static extern int H8SendCommandThenRead(int address, int command, [Out] byte[] buffer, out int count);

    static double Median(double[] values)
    {
        var sorted = (double[])values.Clone();
        Array.Sort(sorted);
        int n = sorted.Length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    static double Micros(long ticks) => ticks * 1e6 / Stopwatch.Frequency;

    static int Main(string[] args)
    {
        int rounds = args.Length > 0 ? int.Parse(args[0]) : 2000;
        var buffer = new byte[H8Controller.MaxPayload];
        // The API's first call loads the DLL of this bitness; the direct import then binds to it.
        if (H8Controller.SendThenRead(0x60, 0x10).Length != 3)
            return Fail("the API's first read did not answer 3 bytes");
        int count;
        if (H8SendCommandThenRead(0x60, 0x10, buffer, out count) != 1 || count != 3)
            return Fail("the direct read did not answer 3 bytes");

        var api = new double[rounds];
        var direct = new double[rounds];
        for (int i = 0; i < rounds; ++i)
        {
            // Each order half of the time: the second call of a pair finds the bus warmer.
            for (int k = 0; k < 2; ++k)
            {
                bool apiNow = (i + k) % 2 == 0;
                long start = Stopwatch.GetTimestamp();
                bool ok = apiNow ? H8Controller.TrySendThenRead(0x60, 0x10, out byte[] payload)
                                 : H8SendCommandThenRead(0x60, 0x10, buffer, out count) == 1;
                long ticks = Stopwatch.GetTimestamp() - start;
                if (!ok)
                    return Fail("a read failed in round " + i);
                (apiNow ? api : direct)[i] = Micros(ticks);
            }
        }

        // Bytes allocated per call, after the calls above warmed every path.
        const int calls = 500;
        long before = GC.GetAllocatedBytesForCurrentThread();
        for (int i = 0; i < calls; ++i)
            H8Controller.TrySendThenRead(0x60, 0x10, out byte[] _);
        double apiBytes = (GC.GetAllocatedBytesForCurrentThread() - before) / (double)calls;
        before = GC.GetAllocatedBytesForCurrentThread();
        for (int i = 0; i < calls; ++i)
            H8SendCommandThenRead(0x60, 0x10, buffer, out count);
        double directBytes = (GC.GetAllocatedBytesForCurrentThread() - before) / (double)calls;
        before = GC.GetAllocatedBytesForCurrentThread();
        byte[] keep = null;
        for (int i = 0; i < calls; ++i)
            keep = new byte[3];
        double payloadBytes = (GC.GetAllocatedBytesForCurrentThread() - before) / (double)calls;
        GC.KeepAlive(keep);

        double a = Median(api), d = Median(direct);
        Console.WriteLine(string.Format(System.Globalization.CultureInfo.InvariantCulture,
            "dotnet,{0},{1:F2},{2:F2},{3:F2},{4:F2},{5:F0},{6:F0},{7:F0},{8}",
            IntPtr.Size * 8, a, d, a - d, (a - d) * 100 / d, apiBytes, payloadBytes, directBytes, rounds));
        return 0;
    }

    static int Fail(string why)
    {
        Console.Error.WriteLine("ApiBench: " + why);
        return 1;
    }
}
