#include "soak_calls.h"

#include <cstdio>

#include "fault_draw.h"

namespace soak {

namespace {
constexpr std::uint8_t kPayloadSizes[kReadCommands] = {0,  1,  2,  3,  4,  5,   8,   13,
                                                       17, 29, 47, 64, 90, 111, 125, 126};
}  // namespace

Bytes ExpectedPayload(std::uint8_t command) {
  const int which = (command - kFirstReadCommand) & (kReadCommands - 1);
  Bytes payload(kPayloadSizes[which]);
  for (std::size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<std::uint8_t>(command * 7 + i * 29 + (i >> 3));
  return payload;
}

std::string ReplyScript() {
  std::string script;
  char text[8];
  for (int i = 0; i < kReadCommands; ++i) {
    const auto command = static_cast<std::uint8_t>(kFirstReadCommand + i);
    std::snprintf(text, sizeof text, "%02x", command);
    script += std::string("reply.") + text + "=";
    for (std::uint8_t byte : ExpectedPayload(command)) {
      std::snprintf(text, sizeof text, "%02x", byte);
      script += text;
    }
    script += ";";
  }
  return script;
}

CallPlan PlanCall(std::uint64_t seed, std::uint32_t client, std::uint32_t call) {
  // Another stream than the simulator's faults, which draw from the same seed.
  std::uint64_t draw = SimDraw(seed, 0x5000000000ull + client, call);
  CallPlan plan{};
  plan.op = SimDrawPick(draw, 2) ? kRead : kSend;
  draw = SimMix(draw);
  if (plan.op == kRead) {
    plan.command = static_cast<std::uint8_t>(kFirstReadCommand + SimDrawPick(draw, kReadCommands));
    return plan;
  }
  plan.command = static_cast<std::uint8_t>(draw >> 40);
  // Mostly short, now and then up to the largest frame.
  const std::uint32_t size = SimDrawPick(draw, 100);
  plan.count = static_cast<std::int32_t>(size < 70   ? SimDrawPick(draw >> 8, 17)
                                         : size < 95 ? 17 + SimDrawPick(draw >> 8, 48)
                                                     : 65 + SimDrawPick(draw >> 8, 189));
  for (std::int32_t i = 0; i < plan.count; i += 8) {
    draw = SimMix(draw);
    for (std::int32_t b = 0; b < 8 && i + b < plan.count; ++b)
      plan.data[i + b] = static_cast<std::uint8_t>(draw >> (8 * b));
  }
  return plan;
}

std::vector<CallRecord> ReadRecords(const std::string& recordFile) {
  std::vector<CallRecord> records;
  FILE* file = std::fopen(recordFile.c_str(), "rb");
  if (!file) return records;
  CallRecord record;
  while (std::fread(&record, sizeof record, 1, file) == 1) records.push_back(record);
  std::fclose(file);
  return records;
}

std::uint64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart);
}

double TicksToMs(std::uint64_t ticks) {
  static LARGE_INTEGER rate{};
  if (rate.QuadPart == 0) QueryPerformanceFrequency(&rate);
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(rate.QuadPart);
}

}  // namespace soak
