/* A robot library that writes one line per call to the file that the environment variable
 * KESTOVA_ROBOTLIB_CALL_LOG names, for checking the program's calls from outside. It knows one
 * robot ("Call Log 4200", firmware "4.56") without drives. Written against the C interface only,
 * not against the tool's own code. */
#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

#include "loader/RobotLib.h"

/* The robot handle is logged in decimal, so 0x51 appears as 81 in the log. The offsets are byte
   positions of the two texts in the robot information record. */
enum { kRobot = 0x51, kNameOffset = 4, kFirmwareOffset = 228 };

/* Opens and closes the file for each line, so what was logged is kept however the program ends.
   Without the environment variable, or when the file cannot be opened, the call is simply not
   logged and the library works on. */
static void Log(const char* format, ...) {
  wchar_t path[MAX_PATH];
  char line[1024];
  HANDLE file;
  DWORD written;
  va_list arguments;
  int length;
  if (GetEnvironmentVariableW(L"KESTOVA_ROBOTLIB_CALL_LOG", path, MAX_PATH) == 0) return;
  va_start(arguments, format);
  length = vsnprintf(line, sizeof line - 2, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  /* vsnprintf returns the length the full text would have had, which can exceed the buffer. A text
     of 1500 characters is cut to 1021, and the line end then takes positions 1021 and 1022 of the
     1024. */
  if (length > (int)sizeof line - 3) length = (int)sizeof line - 3;
  line[length++] = '\r';
  line[length++] = '\n';
  /* Append access puts each write at the end of the file, and OPEN_ALWAYS creates the file on the
     first call. */
  file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteFile(file, line, (DWORD)length, &written, NULL);
  CloseHandle(file);
}

/* ASCII copy of a UTF-16 text, '?' for anything else. */
static const char* Narrow(const RobotLibChar* text, char* out, size_t room) {
  /* The result may be the constant "(null)" instead of the buffer, so callers must use the
     returned pointer. At most room - 1 characters are copied, 299 for a buffer of 300, which
     leaves space for the terminator. */
  size_t i = 0;
  if (text == NULL) return "(null)";
  for (; text[i] != 0 && i + 1 < room; ++i) out[i] = text[i] < 128 ? (char)text[i] : '?';
  out[i] = 0;
  return out;
}

/* Writes each character as two bytes, low byte first, as UTF-16 on Windows. No terminator is
   written, so the record must be zeroed beforehand. "4.56" at offset 228 fills bytes 228 to 235. */
static void PutText(unsigned char* record, size_t offset, const char* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    record[offset + 2 * i] = (unsigned char)text[i];
    record[offset + 2 * i + 1] = 0;
  }
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_Initialize(void) {
  Log("Initialize");
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SetupDebugging(
    const RobotLibChar* debug_log_path, uint32_t level, const RobotLibChar* trace_log_path) {
  /* Two separate buffers, because both converted paths are in use in the same Log call. */
  char debug_path[300];
  char trace_path[300];
  Log("SetupDebugging %s %u %s", Narrow(debug_log_path, debug_path, sizeof debug_path),
      (unsigned)level, Narrow(trace_log_path, trace_path, sizeof trace_path));
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_EnumRobots(RobotLibHandle* robots,
                                                                 uint32_t* count) {
  /* Logged before the count is overwritten, so the line shows the room the caller offered. With no
     room the answer is 122, the Windows code for a buffer that is too small. */
  Log("EnumRobots %u", (unsigned)*count);
  if (*count < 1) return 122;
  robots[0] = kRobot;
  *count = 1;
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetRobotInfo(RobotLibHandle robot,
                                                                   void* info) {
  unsigned char* record = (unsigned char*)info;
  size_t i;
  Log("GetRobotInfo %u", (unsigned)robot);
  /* 6 is the Windows code for an invalid handle. */
  if (robot != kRobot) return 6;
  for (i = 0; i < ROBOTLIB_ROBOT_INFO_SIZE; ++i) record[i] = 0;
  PutText(record, kNameOffset, "Call Log 4200");
  PutText(record, kFirmwareOffset, "4.56");
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_EnumDrives(RobotLibHandle robot,
                                                                 RobotLibHandle* drives,
                                                                 uint32_t* count) {
  (void)drives;
  Log("EnumDrives %u %u", (unsigned)robot, (unsigned)*count);
  *count = 0;
  /* The count is set to 0 for an unknown robot as well; only the result tells the two cases apart. */
  return robot == kRobot ? 0 : 6;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetDriveInfo(RobotLibHandle drive,
                                                                   void* info) {
  (void)info;
  Log("GetDriveInfo %u", (unsigned)drive);
  /* No drive is ever listed, so no drive handle can be valid. */
  return 6;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetRobotStatus(RobotLibHandle robot,
                                                                     uint32_t* status) {
  int i;
  Log("GetRobotStatus %u", (unsigned)robot);
  /* The handle is not checked: the status is all zeros for whatever robot is asked about. */
  for (i = 0; i < ROBOTLIB_STATUS_WORDS; ++i) status[i] = 0;
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SystemAction(RobotLibHandle robot,
                                                                   uint32_t action) {
  Log("SystemAction %u %u", (unsigned)robot, (unsigned)action);
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetErrorString(
    RobotLibHandle robot, uint32_t code, RobotLibChar* buffer, uint32_t length, uint32_t flags) {
  Log("GetErrorString %u %u %u %u", (unsigned)robot, (unsigned)code, (unsigned)length,
      (unsigned)flags);
  /* Leaves an empty text, provided the buffer has room for the terminator. */
  if (length > 0) buffer[0] = 0;
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_OpenCloseDrive(RobotLibHandle drive,
                                                                     uint32_t mode) {
  Log("OpenCloseDrive %u %u", (unsigned)drive, (unsigned)mode);
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SetRoboticDrive(RobotLibHandle robot,
                                                                      RobotLibHandle drive,
                                                                      uint32_t flags,
                                                                      uint32_t position) {
  Log("SetRoboticDrive %u %u %u %u", (unsigned)robot, (unsigned)drive, (unsigned)flags,
      (unsigned)position);
  return 0;
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_Destroy(void) {
  Log("Destroy");
  return 0;
}
