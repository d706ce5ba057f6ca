/* A stand-in for ZELH8w.dll's exports as a host shared library, for Direct's tests: the
 * same C types, answers set by StandInSet, the last call's arguments kept. */
#include <stdint.h>
#include <string.h>

static int32_t loaded = 1, answer = 1, count_given = 3;
static int32_t last_address = -1, last_command = -1, last_count = -1;
static uint8_t last_data[256];

void StandInSet(int32_t is_loaded, int32_t call_answer, int32_t reply_count) {
  loaded = is_loaded;
  answer = call_answer;
  count_given = reply_count;
}

int32_t StandInLast(int32_t* address, int32_t* command, uint8_t* data) {
  *address = last_address;
  *command = last_command;
  memcpy(data, last_data, sizeof last_data);
  return last_count;
}

int32_t H8DLL_loaded(void) { return loaded; }

int32_t H8SendCommandWData(int32_t address, int32_t command, const uint8_t* data,
                           int32_t count) {
  last_address = address;
  last_command = command;
  last_count = count;
  memcpy(last_data, data, count > 0 && count <= 256 ? (size_t)count : 0);
  return answer;
}

/* Fills all 126 bytes, as the contract allows, and gives count_given as the length. */
int32_t H8SendCommandThenRead(int32_t address, int32_t command, uint8_t* buffer,
                              int32_t* count) {
  last_address = address;
  last_command = command;
  if (answer != 1) return answer;
  for (int i = 0; i < 126; ++i) buffer[i] = (uint8_t)(command + i);
  *count = count_given;
  return 1;
}
