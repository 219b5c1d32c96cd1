#pragma once

#include "datapacket.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QXmlStreamAttributes;
class QXmlStreamWriter;

// The row form of the data-packet files, shared by the whole file and its journal.
namespace CdsFile::detail {

// The attribute each field's value takes in a ROW: the field's name, or a stand-in where XML
// cannot use it (FIELD then keeps the real name).
QStringList attributeNames(const QList<FieldDef> &fields);
// One <ROW .../>; rowNumber (1-based) only names the row in the reason of a failure.
bool writeRow(QXmlStreamWriter &xml, const QList<FieldDef> &fields, const QStringList &names,
              const QList<Variant> &row, int rowNumber, QString *error);
bool readRow(const QXmlStreamAttributes &attributes, const QList<FieldDef> &fields, const QStringList &names,
             QList<Variant> *row, QString *error);
// Replaces the file by the bytes whole (temporary file, flushed, renamed), or leaves it as it was.
bool saveBytes(const QString &fileName, const QByteArray &bytes, QString *error);

// The journals' flush to the disk, done by a worker thread of the process so that the caller
// does not wait for the disk (cdsfile_sync.cpp). syncLater takes the descriptor, which the
// worker flushes and closes; waitForSyncs returns once every flush handed over before it is
// done. A failed flush is kept, by journal, until forgotten: the journal is then not to be
// trusted to be on the disk, and the file is to be written whole.
void syncLater(const QString &journal, int fd);
void waitForSyncs();
QString syncFailure(const QString &journal); // empty when none
void forgetSyncFailure(const QString &journal);
// What the worker flushes a descriptor with (fdatasync): 0, or -1 with errno set. Tests stand
// in a disk that is slow or refuses; answers the one replaced.
using SyncFunction = std::function<int(int fd)>;
SyncFunction replaceSyncFunction(SyncFunction sync);

} // namespace CdsFile::detail
