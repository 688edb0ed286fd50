// Every code of the primary VIF table, of the two extension tables and of the VIFE modifiers, one
// record each with the 16-bit raw value 1234: the unit text, both type codes and the shown value
// against the tables as written down (UnitTables.inc, made from them by UnitTables.py).
#include "mbus/UMBusScanDecode.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mbus;

namespace {

enum Kind { Primary, FD, FB, Vife };

struct UnitCase {
    Kind kind;
    uint8_t x;
    const char8_t* desc;
    int typeData;
    int typeVife;
    const char* value;
};

const UnitCase kCases[] = {
#include "UnitTables.inc"
};

}  // namespace

TEST(UnitTables, EveryTableCodeShowsItsUnitTypeAndScaledValue) {
    TDecodeContext c;
    c.Stamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    for (const UnitCase& u : kCases) {
        std::vector<uint8_t> r;
        switch (u.kind) {
        case Primary: r = {0x02, u.x, 0xD2, 0x04}; break;
        case FD: r = {0x02, 0xFD, u.x, 0xD2, 0x04}; break;
        case FB: r = {0x02, 0xFB, u.x, 0xD2, 0x04}; break;
        case Vife: r = {0x02, 0x96, u.x, 0xD2, 0x04}; break;
        }
        SCOPED_TRACE(testing::Message() << "table " << int(u.kind) << " code 0x" << std::hex << int(u.x));
        TVariableList list;
        ASSERT_TRUE(Decode_Records(list, r, c));
        ASSERT_EQ(list.size(), 1u);
        const TVariable_MBus& v = list[0];
        const QString desc = QString::fromUtf8(reinterpret_cast<const char*>(u.desc));
        EXPECT_EQ(v.Desc_Type_Data, desc);
        EXPECT_EQ(v.type_data, u.typeData);
        EXPECT_EQ(v.Type_Data_Vife, u.typeVife);
        EXPECT_EQ(v.ValueStr, QString::fromLatin1(u.value));
    }
}
