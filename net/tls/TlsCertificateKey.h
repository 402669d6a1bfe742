#pragma once
// CertificatePublicKey: the subjectPublicKeyInfo of a DER certificate, read into `key`: the
// seventh field of the to-be-signed part when the explicit version [0] is there (v3), else the
// sixth. Failures log "Failed to read the server certificate." or "Failed to read the server
// certificate's key." (and the key reader's text).

class DataBuffer;
class LogBase;
class PublicKeyInfo;

bool CertificatePublicKey(const DataBuffer& der, PublicKeyInfo& key, LogBase& log);
