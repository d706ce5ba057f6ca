// A client of any bitness talking to ZELH8w.dll through the 32-bit bridge h8cmd.exe serve:
// one JSON request per line in, one JSON reply per line out. Build: mcs bridge_client.cs
using System;
using System.Diagnostics;

static class BridgeClient
{
    static int Main()
    {
        var bridge = Process.Start(new ProcessStartInfo(@"C:\Program Files\ZELH8w\h8cmd.exe", "serve")
        {
            RedirectStandardInput = true,
            RedirectStandardOutput = true,
            UseShellExecute = false,
        });
        bridge.StandardInput.AutoFlush = true;
        bridge.StandardInput.WriteLine("{\"id\": 1, \"op\": \"read\", \"address\": 96, \"command\": 16}");
        string reply = bridge.StandardOutput.ReadLine();    // {"id":1,"ok":true,"data":[...]}
        // parse with System.Text.Json; bridge.StandardInput.Close() ends the bridge
        Console.WriteLine(reply);
        bridge.StandardInput.Close();
        bridge.WaitForExit();
        return reply != null && reply.Contains("\"ok\":true") ? 0 : 4;
    }
}
