#pragma once

#include <QString>

/// DOS programs on a system that cannot start them itself: telling them apart and finding DOSBox,
/// which runs them.
namespace platform {

/// True when the file begins with "MZ", the mark of a DOS executable (fMSX-DOS, GO32).
bool isDosExecutable(const QString &path);

/// The DOS executable a command line ("FMSX-DOS.EXE @FMSX.CFG", "GO32 FMSXAT.EXE") starts in `dir`: its
/// first word as given, else with ".EXE" or ".COM" appended; empty when that file is missing or is no DOS
/// executable. Unlike a host program the file need not be marked executable: DOSBox only reads it.
QString dosProgram(const QString &commandLine, const QString &dir);

/// The DOSBox program to run DOS programs with: the environment variable PINORUN_DOSBOX when it is set
/// (a path, or a command name looked up on PATH), else "dosbox" on PATH. Empty when none is found; a
/// PINORUN_DOSBOX that names nothing runnable gives empty too, rather than some other DOSBox.
QString findDosBox();

} // namespace platform
