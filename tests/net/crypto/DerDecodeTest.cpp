// The DER reader: headers, values, indefinite lengths, nesting, and the XML rendering.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/ExtPtrArray.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnItem.h"
#include "net/crypto/DerToXml.h"
#include "tests/net/crypto/CryptoTestSupport.h"

using cryptotest::Hex;

namespace {

// Whether DecodeDer succeeded, how many top-level items it left in the list, and the log text.
struct Decoded {
    bool ok = false;
    uint32_t count = 0;
    std::string log;
};

const unsigned char* Data(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Decodes without verbose logging into a list that owns and frees its items. The count is taken
// even on failure, so items decoded before an error can be checked.
Decoded Decode(const std::string& der) {
    Logger log;
    ExtPtrArray items;
    items.SetOwnsItems(true);
    Decoded result;
    result.ok = Asn1::DecodeDer(Data(der), static_cast<uint32_t>(der.size()), log, false, items);
    result.count = items.Count();
    result.log = cryptotest::LogText(log);
    return result;
}

// The XML of the DER, or "FAILED: <log>".
std::string Xml(const std::string& der) {
    // The "FAILED: " prefix lets one string carry both the failure and its log into a comparison.
    Logger log;
    StringBuffer xml;
    if (!DerToXml(Data(der), static_cast<uint32_t>(der.size()), xml, log)) {
        return "FAILED: " + cryptotest::LogText(log);
    }
    return xml.GetString();
}

// itemsKept is the number of top-level items in the list when decoding stops.
struct BadInput {
    const char* name;
    const char* hex;
    const char* error;
    uint32_t itemsKept;
};

// Each input stops decoding with the error shown; what decoded before it is kept.
const BadInput kBadInputs[] = {
    {"zero byte alone", "00", "premature end of ASN encoding (A)", 0},
    {"zero tag with a length", "0001", "Error in BER encoding: tag is zero but length is not.", 0},
    {"long tag without its bytes", "1F", "premature end of BER encoding (A)", 0},
    {"long tag cut short", "1F81", "premature end of BER encoding (B)", 0},
    {"long tag over 4 bytes", "1F8181818101", "cannot parse BER tag > 4 octets", 0},
    {"no length byte", "02", "premature end of BER encoding (C)", 0},
    {"length bytes cut short", "028201", "premature end of BER encoding (D)", 0},
    {"length without content", "0201", "premature end of BER encoding (E)", 0},
    {"primitive past the end", "020300", "Data length exceeds remaining amount of ASN.1 data.", 0},
    {"constructed past the end", "30050201",
     "ASN data length exceeds remaining number of bytes available.", 0},
    {"boolean of two bytes", "0102FFFF", "Invalid ASN.1 - cannot decode boolean.", 0},
    {"empty integer", "0200", "Invalid ASN.1 - cannot decode integer.", 0},
    {"empty bit string", "0300", "Invalid ASN.1 - cannot decode bit string.", 0},
    {"8 unused bits", "03020800", "Invalid ASN.1 - cannot decode bit string.", 0},
    {"unused bits without bits", "030101", "Invalid ASN.1 - cannot decode bit string.", 0},
    {"empty OID", "0600", "Invalid ASN.1 - cannot decode OID.", 0},
    {"OID ending mid-arc", "06022A86", "Invalid ASN.1 - cannot decode OID.", 0},
    {"OID arc padded with 80", "0603558001", "Invalid ASN.1 - cannot decode OID.", 0},
    {"OID arc over 128 bits", "061384808080808080808080808080808080808000",
     "Invalid ASN.1 - cannot decode OID.", 0},
    {"overlong UTF-8", "0C02C0AF", "Invalid ASN.1 - cannot decode UTF-8 string.", 0},
    {"UTF-8 surrogate", "0C03EDA080", "Invalid ASN.1 - cannot decode UTF-8 string.", 0},
    {"UTF-8 cut short", "0C02E282", "Invalid ASN.1 - cannot decode UTF-8 string.", 0},
    {"primitive with indefinite length", "04800000",
     "Invalid ASN.1 - a primitive element cannot have an indefinite length.", 0},
    {"indefinite length never ended", "3080020101",
     "Indefinite-length ASN.1 element has no end-of-contents marker.", 1},
    {"octet string of integers", "2406020101020102",
     "Invalid ASN.1 - constructed octet string holds a part that is not an octet string.", 1},
    {"value error after good items", "02010501000201070101FF",
     "Invalid ASN.1 - cannot decode boolean.", 1},
};

}  // namespace

TEST(DerDecode, BadInputStopsWithItsErrorAndKeepsWhatDecoded) {
    for (const BadInput& bad : kBadInputs) {
        // A fresh logger per input means the error found can only come from that input.
        const Decoded decoded = Decode(Hex(bad.hex));
        EXPECT_FALSE(decoded.ok) << bad.name;
        EXPECT_NE(decoded.log.find(bad.error), std::string::npos) << bad.name << "\n"
                                                                  << decoded.log;
        EXPECT_EQ(decoded.count, bad.itemsKept) << bad.name;
    }
}

TEST(DerDecode, LengthOfMoreThanFourBytesExplainsItself) {
    // A length of more than four bytes fails while the header is parsed, and the log explains the
    // usual cause over several lines.
    const Decoded decoded = Decode(Hex("02850102030405"));
    EXPECT_FALSE(decoded.ok);
    for (const char* line :
         {"ASN.1 length should not be more than 4 bytes in definite long-form.",
          "This error typically occurs when trying to decode data that is not ASN.1",
          "A common cause is when decrypting ASN.1 data with an invalid password,",
          "which results in garbage data. An attempt is made to decode the garbage bytes",
          "as ASN.1, and this error occurs...", "Failed to parse ASN.1 header."}) {
        EXPECT_NE(decoded.log.find(line), std::string::npos) << line;
    }
}

TEST(DerDecode, LongFormLengthsAndTags) {
    // A 4-byte length, and a context-specific tag 128 in the multi-byte form.
    const std::string content(300, 'x');
    // The 4-byte length 0x0000012C is 300, the size of the content appended after it.
    const std::string der = Hex("0484"
                                "0000012C") +
                            content;
    Logger log;
    ExtPtrArray items;
    items.SetOwnsItems(true);
    ASSERT_TRUE(Asn1::DecodeDer(Data(der), static_cast<uint32_t>(der.size()), log, false, items));
    ASSERT_EQ(items.Count(), 1u);
    EXPECT_EQ(cryptotest::Bytes(items.ItemAs<AsnItem>(0)->Bytes()), content);

    // 0x9F marks a context-specific primitive whose tag number follows in base 128. 0x81 0x00
    // gives 1 × 128 + 0 = 128. Primitive contents render as base64.
    EXPECT_EQ(Xml(Hex("9F810001AA")),
              "<contextSpecific tag=\"128\" constructed=\"0\">qg==</contextSpecific>");
}

TEST(DerDecode, ObjectIdentifiersRenderAsDottedArcs) {
    // The first content byte packs the first two arcs as 40 × first + second, with the first arc
    // capped at 2. The cases 27/28 and 4F/50 sit on the 39/40 and 79/80 boundaries. For 8137, base
    // 128 gives 1 × 128 + 55 = 183, and 183 − 80 is 2.103. The last arc is 2^128 − 1, wider than
    // 64 bits.
    const struct {
        const char* hex;
        const char* text;
    } kCases[] = {
        {"2A864886F70D", "1.2.840.113549"},
        {"55", "2.5"},
        {"00", "0.0"},
        {"27", "0.39"},
        {"28", "1.0"},
        {"4F", "1.39"},
        {"50", "2.0"},
        {"8137", "2.103"},
        {"2A864886F70D010901", "1.2.840.113549.1.9.1"},
        {"6983FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7F",
         "2.25.340282366920938463463374607431768211455"},
    };
    for (const auto& c : kCases) {
        const std::string content = Hex(c.hex);
        // The length takes one byte, so each content must stay under 128 bytes to form a valid
        // short-form length.
        std::string der = Hex("06") + static_cast<char>(content.size()) + content;
        EXPECT_EQ(Xml(der), std::string("<oid>") + c.text + "</oid>") << c.hex;
    }
}

TEST(DerDecode, EveryKindOfItemHasItsXml) {
    const std::string der = Hex(
        "30550101FF010100020200FF030304ABCF03010004026869050006035504030C05613C622663130255531401"
        "741603614062170D3439313233313233353935395A3100A003020101A100420378797AC3001E0200413000");
    // The expected string fixes how each kind renders: escaped text, the bit count in n, and empty
    // constructed elements either as an open-close pair or self-closed.
    EXPECT_EQ(Xml(der),
              "<sequence>"
              "<bool>1</bool><bool>0</bool>"
              "<int>00FF</int>"
              "<bits n=\"12\">ABC0</bits><bits n=\"0\" />"
              "<octets>aGk=</octets>"
              "<null />"
              "<oid>2.5.4.3</oid>"
              "<utf8>a&lt;b&amp;c</utf8>"
              "<printable>US</printable><t61>t</t61><ia5>a@b</ia5>"
              "<utctime>491231235959Z</utctime>"
              "<set></set>"
              "<contextSpecific tag=\"0\" constructed=\"1\"><int>01</int></contextSpecific>"
              "<contextSpecific tag=\"1\" constructed=\"1\" />"
              "<application tag=\"2\" constructed=\"0\">eHl6</application>"
              "<private tag=\"3\" constructed=\"0\" />"
              "<universal tag=\"30\" constructed=\"0\">AEE=</universal>"
              "<sequence></sequence>"
              "</sequence>");
}

TEST(DerDecode, SeveralTopLevelItemsAreWrappedAndNulIsEscaped) {
    // Two top-level items are wrapped in a sequence, while a single one renders bare.
    EXPECT_EQ(Xml(Hex("0201050500")), "<sequence><int>05</int><null /></sequence>");
    // A zero byte inside a string is written as the character reference &#0;.
    EXPECT_EQ(Xml(Hex("13036100 62")), "<printable>a&#0;b</printable>");
    EXPECT_NE(Xml("").find("FAILED: "), std::string::npos);
    EXPECT_NE(Xml("").find("Failed to decode DER -- number of bytes in DER is zero."),
              std::string::npos);
    // "0201" decodes to no item, and the log reports the absence of nodes.
    EXPECT_NE(Xml(Hex("0201")).find("DER contains no ASN.1 nodes."), std::string::npos);
}

TEST(DerDecode, IndefiniteLengthsAndConstructedOctetStrings) {
    // SEQUENCE (indefinite) { INTEGER 5, OCTET STRING (indefinite) { "ab", (definite) { "c" } } }
    // followed by NULL after the sequence's end-of-contents marker.
    const std::string der = Hex("3080 020105 2480 04026162 2403 040163 0000 0000 0500");
    const Decoded decoded = Decode(der);
    // The indefinite sequence and the trailing NULL are the two top-level items. The octet
    // string's parts "ab" and "c" join into one value, base64 YWJj.
    EXPECT_TRUE(decoded.ok) << decoded.log;
    EXPECT_EQ(decoded.count, 2u);
    EXPECT_EQ(
        Xml(der),
        "<sequence><sequence><int>05</int><octets>YWJj</octets></sequence><null /></sequence>");
}

TEST(DerDecode, NestingIsLimited) {
    // Each level adds a SEQUENCE header with a two-byte long-form length, 4 bytes per level. The
    // total must stay under 65536 bytes for those two bytes to hold it.
    auto nested = [](uint32_t depth) {
        std::string der = Hex("0500");
        for (uint32_t i = 0; i < depth; ++i) {
            std::string outer = Hex("3082");
            outer.push_back(static_cast<char>(der.size() >> 8));
            outer.push_back(static_cast<char>(der.size() & 0xFF));
            der = outer + der;
        }
        return der;
    };
    // Exactly kMaxDepth levels decode. One more fails with the depth error, yet the outermost item
    // still counts.
    EXPECT_TRUE(Decode(nested(Asn1::kMaxDepth)).ok);
    const Decoded tooDeep = Decode(nested(Asn1::kMaxDepth + 1));
    EXPECT_FALSE(tooDeep.ok);
    EXPECT_NE(tooDeep.log.find("ASN.1 elements are nested too deeply."), std::string::npos);
    EXPECT_EQ(tooDeep.count, 1u);

    // A million indefinite-length openings: refused at the limit, no deep recursion.
    std::string openings;
    // Two million bytes of openings; only the refusal is checked.
    for (int i = 0; i < 1000000; ++i) {
        openings += Hex("3080");
    }
    EXPECT_FALSE(Decode(openings).ok);
}

TEST(DerDecode, LargeOctetStringsCanGoToAnExternalList) {
    const std::string small(256, 'a');
    const std::string large(257, 'b');
    // The outer length 0x0209 is 521: two 4-byte headers plus 256 and 257 content bytes.
    const std::string der = Hex("3082020904820100") + small + Hex("04820101") + large;
    Logger log;
    StringBuffer xml;
    ExtPtrArray external;
    external.SetOwnsItems(true);
    ASSERT_TRUE(DerToXml(Data(der), static_cast<uint32_t>(der.size()), xml, log, &external));
    const std::string text = xml.GetString();
    // The 256-byte string stays inline and the 257-byte one goes external, rendered as its list
    // index 0; no second index appears.
    EXPECT_NE(text.find("<octets src=\"ext\">0</octets>"), std::string::npos);
    EXPECT_EQ(text.find("<octets src=\"ext\">1</octets>"), std::string::npos);
    ASSERT_EQ(external.Count(), 1u);
    EXPECT_EQ(cryptotest::Bytes(*external.ItemAs<DataBuffer>(0)), large);
}

TEST(DerDecode, VerboseLoggingNamesEachElement) {
    Logger log;
    ExtPtrArray items;
    items.SetOwnsItems(true);
    const std::string der = Hex("3080 020105 0101FF 0000");
    // The verbose flag makes the decoder log each step. The entries checked cover the header, the
    // indefinite length, each element kind and the end marker.
    ASSERT_TRUE(Asn1::DecodeDer(Data(der), static_cast<uint32_t>(der.size()), log, true, items));
    const std::string text = cryptotest::LogText(log);
    for (const char* entry :
         {"ParseAsnHeader", "Indefinite length...", "SEQUENCE", "DecodeAsnConstructed", "Integer",
          "intBytes", "Boolean", "end-of-contents marker."}) {
        EXPECT_NE(text.find(entry), std::string::npos) << entry << "\n" << text;
    }
}
