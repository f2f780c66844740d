/* Gives a wine prefix a network drive for the tests: asks wine's mount manager to define a drive
   letter over a folder of the machine, with the drive type of a network drive, as wine's own
   configuration tool does. Run under wine by scripts/windows-test; not part of the plug-in.
     map_network_drive <letter> <folder of the machine> */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <winioctl.h>

/* The request wine's mount manager takes to define a drive over a host folder. */
struct UnixDrive {
  ULONG size;
  ULONG type;
  ULONG fsType;
  DWORD serial;
  ULONGLONG unixDevice;
  WCHAR letter;
  USHORT mountPointOffset;
  USHORT deviceOffset;
  USHORT labelOffset;
};

#define DEFINE_UNIX_DRIVE CTL_CODE(0x6d, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)

int main(int argc, char** argv) {
  if (argc != 3 || strlen(argv[1]) != 1 || strlen(argv[2]) > 3000) {
    fprintf(stderr, "usage: map_network_drive <letter> <folder>\n");
    return 2;
  }
  char buffer[4096];
  memset(buffer, 0, sizeof buffer);
  struct UnixDrive* drive = (struct UnixDrive*)buffer;
  drive->size = (ULONG)(sizeof *drive + strlen(argv[2]) + 1);
  drive->type = DRIVE_REMOTE;
  drive->letter = (WCHAR)(argv[1][0] | 0x20);
  drive->mountPointOffset = sizeof *drive;
  memcpy(buffer + sizeof *drive, argv[2], strlen(argv[2]) + 1);
  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  DWORD returned = 0;
  if (manager == INVALID_HANDLE_VALUE ||
      !DeviceIoControl(manager, DEFINE_UNIX_DRIVE, drive, drive->size, NULL, 0, &returned, NULL)) {
    fprintf(stderr, "no mount manager to define the drive: %lu\n", GetLastError());
    return 1;
  }
  CloseHandle(manager);
  WCHAR root[] = {drive->letter, L':', L'\\', 0};
  if (GetDriveTypeW(root) != DRIVE_REMOTE) {
    fprintf(stderr, "the drive was defined but is not a network drive\n");
    return 1;
  }
  printf("%c: is a network drive\n", argv[1][0]);
  return 0;
}
