// The verbs of h8cmd, listed once. command_line.cpp takes each verb's name, operands and
// summary from here to parse the command line and write --help; h8cmd.cpp maps the name
// to its routine.
//
// To add a verb: one H8CMD_VERB line below, and its routine
//   int FUNCTION(const h8cmd::Options& options)   (namespace h8cmd; returns the exit code)
// in a file of its own in tools/h8cmd (cmake/tools.cmake builds every .cpp there).
// Operands: kNoOperands, kAddressCommand (ADDR CMD) or kAddressCommandData
// (ADDR CMD [BYTE ...]). Options: the ones it uses besides --dll, which every verb takes
// (kTakesRepeat: --repeat and --interval; kTakesJson: --json); any other is refused.
// No include guard: the includer defines H8CMD_VERB and includes this where it needs it.
//
//         name      operands             takes                      routine    summary for --help
H8CMD_VERB("status", kNoOperands,         kTakesJson,                RunStatus, "whether the library opened the I2C channel and the device")
H8CMD_VERB("send",   kAddressCommandData, kTakesRepeat | kTakesJson, RunSend,   "one command with up to 253 data bytes (no reply)")
H8CMD_VERB("read",   kAddressCommand,     kTakesRepeat | kTakesJson, RunRead,   "one command, then print the reply's payload")
H8CMD_VERB("serve",  kNoOperands,         kTakesNone,                RunServe,  "JSON requests on standard input, one reply line each")
H8CMD_VERB("doctor", kNoOperands,         kTakesJson,                RunDoctor, "check the set-up step by step and say what is wrong")
