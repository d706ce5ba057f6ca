// A client of any bitness talking to ZELH8w.dll through the 32-bit bridge h8cmd.exe serve:
// one JSON request per line in, one JSON reply per line out. In the release's folder, with
// the machine's i2cW.dll put beside ZELH8w.dll, build it with csc or mcs, then run it:
//   build: mcs -out:bridge_client.exe docs/examples/bridge_client.cs
//   csc:   csc -out:bridge_client.exe docs\examples\bridge_client.cs
//   run:   bridge_client.exe
//   build x64: mcs -platform:anycpu -out:bridge_client.exe docs/examples/bridge_client.cs
//   run x64:   bridge_client.exe
// It starts the h8cmd.exe beside it (the release's), or the one named as its argument.
using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;

static class BridgeClient
{
    static int Main(string[] args)
    {
        string h8cmd = args.Length > 0 ? args[0]
                                       : Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "h8cmd.exe");
        var bridge = Process.Start(new ProcessStartInfo(h8cmd, "serve")
        {
            RedirectStandardInput = true,
            RedirectStandardOutput = true,
            UseShellExecute = false,
        });
        bridge.StandardInput.AutoFlush = true;
        bridge.StandardInput.WriteLine("{\"id\": 1, \"op\": \"read\", \"address\": 96, \"command\": 16}");
        string reply = bridge.StandardOutput.ReadLine();    // {"id":1,"ok":true,"data":[...]}
        bridge.StandardInput.Close();                       // ends the bridge
        bridge.WaitForExit();
        // A JSON library (System.Text.Json, Json.NET) reads the reply in a real program.
        Match data = Regex.Match(reply ?? "", "\"ok\":true,.*\"data\":\\[([0-9,]*)\\]");
        if (!data.Success)
        {
            Console.Error.WriteLine("the bridge answered: " + (reply ?? "nothing"));
            return 4;
        }
        var bytes = data.Groups[1].Value.Split(new[] { ',' }, StringSplitOptions.RemoveEmptyEntries);
        Console.WriteLine(string.Join(" ", bytes.Select(b => int.Parse(b).ToString("x2"))));
        return 0;
    }
}
