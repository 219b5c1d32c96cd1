#include "datapacket.h"

int DataPacket::fieldIndex(const QString &name) const
{
    // Names are unique without regard to case and nearly always asked as they are written: a
    // field of exactly that name is found without folding any text.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name == name)
            return i;
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Variant DataPacket::value(int row, const QString &field) const
{
    return cell(row, fieldIndex(field));
}

Variant DataPacket::cell(int row, int column) const
{
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows.at(row).size())
        return Variant();
    return rows.at(row).at(column);
}
