/* A tiny robot library built against RobotLib.h for the loading tests. Every answer depends on
 * the arguments, so a binding that mixes them up or calls the wrong symbol gives a wrong answer.
 * Built twice: whole, and with TEST_ROBOTLIB_OMIT_SET_ROBOTIC_DRIVE. */
#include <stddef.h>

#include "loader/RobotLib.h"

/* The handle is 42 in decimal, so answers built by decimal arithmetic show it as their leading
   digits, as in 420512. */
enum { kTestRobot = 0x2A, kTestDriveCount = 2 };

/* Belongs to the loaded module, so two bindings that share one module also share this count. */
static uint32_t initialize_calls;

/* Stores plain ASCII as little-endian 16-bit characters with a two-byte terminator. The caller
   must leave 2 * (length + 1) bytes free from the offset. */
static void WriteText(uint8_t* record, size_t offset, const char* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    record[offset + 2 * i] = (uint8_t)text[i];
    record[offset + 2 * i + 1] = 0;
  }
  record[offset + 2 * i] = 0;
  record[offset + 2 * i + 1] = 0;
}

/* A null path counts as length 0. */
static uint32_t TextLength(const RobotLibChar* text) {
  uint32_t n = 0;
  while (text != NULL && text[n] != 0) ++n;
  return n;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_Initialize(void) {
  ++initialize_calls;
  return 0;
}

/* Answers level * 1000 + the lengths of both paths. */
ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SetupDebugging(
    const RobotLibChar* debug_log_path, uint32_t level, const RobotLibChar* trace_log_path) {
  /* Level 5 with paths of 7 and 13 characters gives 5000 + 70 + 13 = 5083, so swapped paths would
     show as 5137. */
  return level * 1000 + TextLength(debug_log_path) * 10 + TextLength(trace_log_path);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_EnumRobots(RobotLibHandle* robots,
                                                                 uint32_t* count) {
  /* With no room for one handle, both the array and the count stay as they were. */
  if (*count < 1) return 122;
  robots[0] = kTestRobot;
  *count = 1;
  return 0;
}

/* The model name counts the Initialize calls, so a test sees that Initialize reached this copy. */
ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetRobotInfo(RobotLibHandle robot,
                                                                   void* info) {
  uint8_t* record = (uint8_t*)info;
  char model[] = "Test Robot SE #0";
  /* Checked before the record is cleared, so an unknown handle leaves the caller's buffer
     untouched. */
  if (robot != kTestRobot) return 6;
  for (size_t i = 0; i < ROBOTLIB_ROBOT_INFO_SIZE; ++i) record[i] = 0;
  /* The array has 17 elements with its terminator, so index 15 is the '0' at the end. The count
     shows modulo 10. */
  model[sizeof model - 2] = (char)('0' + initialize_calls % 10);
  WriteText(record, 4, model);
  WriteText(record, 228, "9.87");
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_EnumDrives(RobotLibHandle robot,
                                                                 RobotLibHandle* drives,
                                                                 uint32_t* count) {
  uint32_t i;
  if (robot != kTestRobot) return 6;
  /* The low 16 bits hold the drive letter and the high bits the position plus one: 0x10044 is D at
     position 0, 0x20045 is E at position 1. The caller's count limits how many handles are
     written. */
  for (i = 0; i < kTestDriveCount && i < *count; ++i) drives[i] = 0x10000u * (i + 1) + 'D' + i;
  *count = i;
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetDriveInfo(RobotLibHandle drive,
                                                                   void* info) {
  uint8_t* record = (uint8_t*)info;
  char name[] = "Drive ?";
  for (size_t i = 0; i < ROBOTLIB_DRIVE_INFO_SIZE; ++i) record[i] = 0;
  /* Index 6 is the question mark. */
  name[6] = (char)(drive & 0xFFFF);
  WriteText(record, 4, name);
  /* Undoes the plus one of the handle: 0x20045 gives 1. The cleared bytes after it make this a
     little-endian 32-bit value. */
  record[436] = (uint8_t)((drive >> 16) - 1);
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetRobotStatus(RobotLibHandle robot,
                                                                     uint32_t* status) {
  for (int i = 0; i < ROBOTLIB_STATUS_WORDS; ++i) status[i] = 0;
  status[5] = robot;
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SystemAction(RobotLibHandle robot,
                                                                   uint32_t action) {
  /* Robot 42 with action 512 gives 420512; the two parts stay readable while the action is below
     10000. */
  return robot * 10000 + action;
}

/* "Error <code>", when it fits. */
ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetErrorString(
    RobotLibHandle robot, uint32_t code, RobotLibChar* buffer, uint32_t length, uint32_t flags) {
  /* A 32-bit code has at most 10 decimal digits, and they are kept here without a terminator. */
  char digits[11];
  int n = 0;
  uint32_t at = 0;
  const char* prefix = "Error ";
  /* The longest text is 6 characters of prefix, 10 digits and the terminator, 17 in all, so a
     length of 18 holds any code. */
  if (robot != kTestRobot || flags != 0 || length < 18) return 87;
  /* Digits come out lowest first and are copied back in reverse. Testing at the end makes code 0
     give one digit. */
  do {
    digits[n++] = (char)('0' + code % 10);
    code /= 10;
  } while (code != 0);
  while (*prefix != 0) buffer[at++] = (RobotLibChar)*prefix++;
  while (n > 0) buffer[at++] = (RobotLibChar)digits[--n];
  buffer[at] = 0;
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_OpenCloseDrive(RobotLibHandle drive,
                                                                     uint32_t mode) {
  /* Drive 0x10044 has 'D', 68, in its low half, so mode 1 gives 681. */
  return (drive & 0xFFFF) * 10 + mode;
}

#ifndef TEST_ROBOTLIB_OMIT_SET_ROBOTIC_DRIVE
ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SetRoboticDrive(RobotLibHandle robot,
                                                                      RobotLibHandle drive,
                                                                      uint32_t flags,
                                                                      uint32_t position) {
  /* Robot 42, drive letter 68, flags 0 and position 1 give 42000000 + 68000 + 0 + 1 = 42068001. */
  return robot * 1000000 + (drive & 0xFFFF) * 1000 + flags * 10 + position;
}
#endif

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_Destroy(void) {
  /* A later Initialize counts from 1 again, so the model name does not depend on earlier use of
     the module. */
  initialize_calls = 0;
  return 0;
}
