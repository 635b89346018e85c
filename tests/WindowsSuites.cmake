# The suites that run on a Windows build too (cross-built and run under Wine from Debian).
# The others provoke their faults the POSIX way, and are named here with the reason:
#   RecordFileTest, UpdateHistoryTest, RunningInstanceGuardTest, AdminExportConcurrencyTest:
#       kill a writer child process with a POSIX signal half-way;
#   SettingsFolderTest, CheckSettingsTest, TrustedKeysTest, SigningKeyFileTest,
#   UpdateListCheckTest, AdminConsoleTest, ProgramEntryDialogTest:
#       deny access with POSIX modes (chmod), which Windows files do not have;
#   UpdateWorkerTest: also limits the file size with setrlimit to fill the disk;
#   UpdateCrashTest: kills the worker at chosen calls through an LD_PRELOAD shim;
#   UnchangedFilesTest, ChangedBlocksTest: trace the worker's reads through the same shim;
#   SignedListAttackTest: a private nginx, and a client clock set off through an LD_PRELOAD shim;
#   CommandLineTest, ProcessGuardTest, UpdateRunTest, WindowStateTest, ProcFsProcessTableTest:
#       start and reap test programs with fork/exec and /proc (Windows processes are
#       covered by the platform layer's own Wine cases and by the walk under Wine);
#   SingleInstanceTest: races program starts over the POSIX instance lock and socket;
#   WebUpdateTest, WebClientTest, StartupSequenceTest, CheckInWindowTest, StatusReportingTest,
#   FleetDialogTest:
#       a private nginx, a FUSE share that hangs, a faulty network link;
#   FleetReportTest: also a named pipe (mkfifo) and links among the reports;
#   BusyRetryTest, IoErrorTest: POSIX error numbers and mounts;
#   StartupEntryTest: the XDG autostart file (the Run key has its own Wine cases);
#   DesktopNotificationsTest: the D-Bus notification service;
#   SignedFormatExamplesTest: reads the README out of the source tree and runs the shell
#       commands it shows.
set(UPDATER_WINDOWS_SUITES
  # store
  ProgramNameTest TextFileTest UpdateLocationTest StoredBytesTest VisibleTextTest MachineStatusTest SeenListsTest
  InstalledFilesTest
  # engine
  IntegerConversionTest UpdateCheckTest FileMaskTest UpdateRunReportTest CryptoTest
  PublicationManifestTest BlockListTest PublicationSignatureTest SignedUpdateListTest SignedUpdateTest FleetTableTest
  CosigningTest
  # platform
  AnsiCodePageTest
  # ui, on the offscreen platform
  FormPaletteTest FormAccessibilityTest DialogPromptsTest BesideOpenerTest MainWindowTest SchedulerAndMenusTest
  TrayAndCloseTest UpdateLocationDialogTest AdminConsoleOpenerTest ProgramsDialogTest
  ProgramsGridFilterAndSearchTest
)
