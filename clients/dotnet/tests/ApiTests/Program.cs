// The managed API's cases, one group per argument, against the simulated controller
// (command 0x10 answers aa bb cc, 0x11 01 02 03 04, 0x12 a reply with a bad sum):
//   arguments   every argument error throws before anything reaches ZELH8w.dll
//   calls       the load state, a send, a send-then-read, their Try and async forms
//   failure     a reply that fails its check: H8Exception, and false from the Try forms
//   parallel    200 send-then-reads at once from the thread pool, of two commands: every
//               one answers, with its own command's reply
//   cancel      a cancelled token stops an async call that has not started
//   twin-error  (64-bit, a ZELH8w32 folder without i2cW.dll) the twin's code in the exception
// Prints one line per case; exit 0 when all of them held.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;
using ZELH8w;

static class Program
{
    static readonly List<string> Failures = new List<string>();
    static readonly byte[] Expected = { 0xaa, 0xbb, 0xcc };
    static readonly byte[] Expected11 = { 0x01, 0x02, 0x03, 0x04 };

    static void Check(bool held, string what)
    {
        Console.WriteLine((held ? "ok   " : "FAIL ") + what);
        if (!held)
            Failures.Add(what);
    }

    static string Hex(byte[] bytes) =>
        bytes == null ? "null" : string.Join(" ", bytes.Select(b => b.ToString("x2")));

    static bool ZELH8wLoaded() =>
        Process.GetCurrentProcess().Modules.Cast<ProcessModule>()
               .Any(m => string.Equals(m.ModuleName, "ZELH8w.dll", StringComparison.OrdinalIgnoreCase));

    static Exception Thrown(Action action)
    {
        try
        {
            action();
            return null;
        }
        catch (Exception e)
        {
            return e is AggregateException a && a.InnerExceptions.Count == 1 ? a.InnerException : e;
        }
    }

    static void Arguments()
    {
        var data = new byte[] { 1, 2 };
        var cases = new (string Name, Action Call, Type Expected, string Parameter)[]
        {
            ("Send address -1", () => H8Controller.Send(-1, 0x20, data), typeof(ArgumentOutOfRangeException), "address"),
            ("Send address 256", () => H8Controller.Send(256, 0x20, data), typeof(ArgumentOutOfRangeException), "address"),
            ("Send command -1", () => H8Controller.Send(0x60, -1, data), typeof(ArgumentOutOfRangeException), "command"),
            ("Send command 256", () => H8Controller.Send(0x60, 256, data), typeof(ArgumentOutOfRangeException), "command"),
            ("Send 254 bytes", () => H8Controller.Send(0x60, 0x20, new byte[254]), typeof(ArgumentOutOfRangeException), "data"),
            ("Send null", () => H8Controller.Send(0x60, 0x20, null), typeof(ArgumentNullException), "data"),
            ("TrySend 254 bytes", () => H8Controller.TrySend(0x60, 0x20, new byte[254]), typeof(ArgumentOutOfRangeException), "data"),
            ("TrySend null", () => H8Controller.TrySend(0x60, 0x20, null), typeof(ArgumentNullException), "data"),
            ("TrySend address 256", () => H8Controller.TrySend(256, 0x20, data), typeof(ArgumentOutOfRangeException), "address"),
            ("SendThenRead address -1", () => H8Controller.SendThenRead(-1, 0x10), typeof(ArgumentOutOfRangeException), "address"),
            ("SendThenRead command 256", () => H8Controller.SendThenRead(0x60, 256), typeof(ArgumentOutOfRangeException), "command"),
            ("TrySendThenRead command -1", () => H8Controller.TrySendThenRead(0x60, -1, out _), typeof(ArgumentOutOfRangeException), "command"),
            ("SendAsync null", () => H8Controller.SendAsync(0x60, 0x20, null), typeof(ArgumentNullException), "data"),
            ("SendAsync 254 bytes", () => H8Controller.SendAsync(0x60, 0x20, new byte[254]), typeof(ArgumentOutOfRangeException), "data"),
            ("SendThenReadAsync address 256", () => H8Controller.SendThenReadAsync(256, 0x10), typeof(ArgumentOutOfRangeException), "address"),
        };
        foreach (var c in cases)
        {
            // Thrown by the call itself, not by the task it would return.
            Exception e = Thrown(c.Call);
            Check(e != null && e.GetType() == c.Expected && ((ArgumentException)e).ParamName == c.Parameter,
                  $"{c.Name}: {c.Expected.Name} for {c.Parameter} (got {e?.GetType().Name ?? "nothing"})");
        }
        Check(!ZELH8wLoaded(), "no argument error loaded ZELH8w.dll");
    }

    static void Calls()
    {
        Check(H8Controller.IsLoaded, "IsLoaded");
        Check(Thrown(H8Controller.EnsureLoaded) == null, "EnsureLoaded");
        H8Controller.Send(0x60, 0x20, new byte[] { 0x01, 0x02 });
        Check(H8Controller.TrySend(0x60, 0x20, new byte[0]), "TrySend with no data");
        Check(H8Controller.TrySend(0x60, 0x20, new byte[H8Controller.MaxData]), "TrySend with 253 bytes");
        byte[] reply = H8Controller.SendThenRead(0x60, 0x10);
        Check(reply.SequenceEqual(Expected), "SendThenRead: " + Hex(reply));
        Check(H8Controller.TrySendThenRead(0x60, 0x10, out byte[] again) && again.SequenceEqual(Expected),
              "TrySendThenRead: " + Hex(again));
        byte[] later = H8Controller.SendThenReadAsync(0x60, 0x10).Result;
        Check(later.SequenceEqual(Expected), "SendThenReadAsync: " + Hex(later));
        Check(Thrown(() => H8Controller.SendAsync(0x60, 0x20, new byte[] { 3 }).Wait()) == null, "SendAsync");
    }

    static void Failure()
    {
        var e = Thrown(() => H8Controller.SendThenRead(0x60, 0x12)) as H8Exception;
        Check(e != null && e.Message.StartsWith("H8SendCommandThenRead answered 0"),
              "a bad sum throws H8Exception: " + e?.Message);
        Check(!H8Controller.TrySendThenRead(0x60, 0x12, out byte[] none) && none == null,
              "TrySendThenRead of a bad sum is false, with no payload");
        var async = Thrown(() => H8Controller.SendThenReadAsync(0x60, 0x12).Wait());
        Check(async is H8Exception, "SendThenReadAsync of a bad sum faults with H8Exception");
    }

    static void Parallel200()
    {
        const int calls = 200;
        ThreadPool.SetMinThreads(calls + 8, calls + 8);
        var gate = new ManualResetEventSlim();
        var ready = new CountdownEvent(calls);
        var tasks = Enumerable.Range(0, calls).Select(i => Task.Run(() =>
        {
            ready.Signal();
            gate.Wait();
            return H8Controller.SendThenRead(0x60, i % 2 == 0 ? 0x10 : 0x11);
        })).ToArray();
        bool allStarted = ready.Wait(TimeSpan.FromSeconds(30));
        gate.Set();
        bool allDone = Task.WaitAll(tasks.Cast<Task>().ToArray(), TimeSpan.FromSeconds(60));
        int answered = tasks.Where((t, i) => t.Status == TaskStatus.RanToCompletion &&
                                             t.Result.SequenceEqual(i % 2 == 0 ? Expected : Expected11)).Count();
        var first = tasks.Where(t => t.IsFaulted).Select(t => t.Exception.InnerException.Message).FirstOrDefault();
        Check(allStarted && allDone && answered == calls,
              $"{calls} calls at once from the thread pool: {answered} answered with their replies" +
              (first != null ? "; first failure: " + first : ""));
    }

    static void Cancel()
    {
        var cancelled = new CancellationToken(true);
        Task<byte[]> read = H8Controller.SendThenReadAsync(0x60, 0x10, cancelled);
        Check(Thrown(() => read.Wait()) is TaskCanceledException && read.IsCanceled,
              "SendThenReadAsync with a cancelled token is cancelled");
        Task send = H8Controller.SendAsync(0x60, 0x20, new byte[] { 1 }, cancelled);
        Check(Thrown(() => send.Wait()) is TaskCanceledException && send.IsCanceled,
              "SendAsync with a cancelled token is cancelled");
        Check(!ZELH8wLoaded(), "no cancelled call loaded ZELH8w.dll");
    }

    static void TwinError()
    {
        var loaded = Thrown(H8Controller.EnsureLoaded) as H8Exception;
        Check(!H8Controller.IsLoaded && loaded?.TwinError == H8Error.LibraryNotLoaded,
              "EnsureLoaded throws with the twin's code: " + loaded?.Message);
        var e = Thrown(() => H8Controller.SendThenRead(0x60, 0x10)) as H8Exception;
        Check(e != null && e.LastError == 0x2A380002 && e.TwinError == H8Error.LibraryNotLoaded &&
              e.Message.Contains("0x2A380002 LibraryNotLoaded") && e.Message.Contains("i2cW.dll"),
              "the twin's code in the exception: " + e?.Message);
        Check(!H8Controller.TrySend(0x60, 0x20, new byte[] { 1 }) &&
              Marshal.GetLastWin32Error() == 0x2A380002, "TrySend is false, with the last error 0x2A380002");
        Check(H8Exception.Reason(5) == null, "no twin's reason for a system error");
    }

    static int Main(string[] args)
    {
        var groups = new Dictionary<string, Action>
        {
            ["arguments"] = Arguments, ["calls"] = Calls, ["failure"] = Failure,
            ["parallel"] = Parallel200, ["cancel"] = Cancel, ["twin-error"] = TwinError,
        };
        Console.WriteLine((Environment.Is64BitProcess ? "64" : "32") + "-bit process");
        foreach (string name in args)
        {
            if (!groups.TryGetValue(name, out Action group))
            {
                Console.WriteLine("FAIL no case group " + name);
                return 2;
            }
            try
            {
                group();
            }
            catch (Exception e)
            {
                Check(false, name + ": " + e);
            }
        }
        return Failures.Count == 0 ? 0 : 1;
    }
}
