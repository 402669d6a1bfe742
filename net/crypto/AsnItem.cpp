#include "net/crypto/AsnItem.h"

AsnItem::AsnItem(int tagClass, uint32_t tag, bool constructed)
    : tagClass_(tagClass),
      tag_(tag),
      constructed_(constructed),
      oidText_(StringBuffer::WithCapacity(1)) {
    children_.SetOwnsItems(true);
}

// The bytes may be key material (the INTEGERs of a private key).
AsnItem::~AsnItem() {
    bytes_.SecureClear();
}
