#include "net/crypto/AsnItem.h"

AsnItem::AsnItem(int tagClass, uint32_t tag, bool constructed)
    : tagClass_(tagClass),
      tag_(tag),
      constructed_(constructed),
      oidText_(StringBuffer::WithCapacity(1)) {
    children_.SetOwnsItems(true);
}

AsnItem::~AsnItem() = default;
