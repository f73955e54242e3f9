// Splitting large disk images into pieces for fMSX-AT, and joining them back.
#include "Unit1.h"

#include "core/DiskSplit.h"
#include "platform/MessageBox.h"

#include <memory>

QString TForm1::bunfiles(const QString &diskPath)
{
    if (!m_diskPieces)
        m_diskPieces = std::make_shared<DiskPieces>();
    return m_diskPieces->split(diskPath, tempdir());
}

bool TForm1::ketfiles(const QString &diskPath)
{
    // Only JoinResult::Failed counts as failure. Without m_diskPieces no disk was ever split, so
    // there is nothing to join and the answer is true.
    if (!m_diskPieces || m_diskPieces->join(diskPath) != DiskPieces::JoinResult::Failed)
        return true;
    platform::MessageBox::plain(DiskPieces::joinFailureMessage(diskPath, m_diskPieces->keptFolder(diskPath)));
    return false;
}

void TForm1::startDiskPieces()
{
    // The object is kept and only emptied; bunfiles creates it on first need.
    if (m_diskPieces)
        m_diskPieces->reset();
}
