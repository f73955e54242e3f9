#pragma once

#include "launch/LaunchJournal.h"
#include "launch/Staging.h"

#include <vector>

class QWidget;

/// Asks the user, in one message box, what becomes of the copies and pieces that the journals of dead
/// launchers name: written back (the default), kept (the question comes again at the next start) or,
/// after a confirmation, discarded. Does it and tells what could not be done as asked.
void recoverLeftOvers(QWidget *parent, const std::vector<archive::Journal> &journals,
                      archive::Staging::Command unlha = {});
