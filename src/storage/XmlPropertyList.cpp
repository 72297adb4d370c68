#include "storage/XmlPropertyList.h"

#include "storage/BinaryPropertyListWriter.h"
#include "storage/PropertyList.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <cmath>
#include <unordered_map>
#include <vector>

namespace XmlPropertyList {

namespace {

using Ref = BinaryPropertyListWriter::Ref;

// A container being read. Dictionaries keep keys and values interleaved.
struct Frame {
    bool dictionary = false;
    std::vector<Ref> references;
    // Where each key's value is, once a dictionary is large enough for a linear search to cost.
    std::unordered_map<Ref, std::size_t> keyAt;
    bool keyWaiting = false; // a key has been read and waits for its value
    Ref pendingKey = 0;
    // Whether the dictionary so far is one "CF$UID" entry with a non-negative integer.
    bool uidKey = false;
    std::optional<std::uint64_t> uidValue;
};

constexpr std::size_t linearSearchEntries = 16;

std::optional<std::int64_t> integerOf(QStringView text, bool* isNonNegative) {
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
        base = 16;
        text = text.mid(2);
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (negative && magnitude > qulonglong(1) << 63)
        return std::nullopt;
    *isNonNegative = !negative || magnitude == 0;
    // Values past the signed range keep their bits, as the binary form stores them.
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

class Reader {
public:
    Reader(const QByteArray& xml, int maximumDepth) : m_xml(xml), m_maximumDepth(maximumDepth) {}

    std::optional<QByteArray> read(QString* error) {
        while (!m_xml.atEnd() && m_error.isEmpty()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                start();
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            default:
                break;
            }
        }
        if (m_error.isEmpty() && m_xml.hasError())
            m_error =
                QStringLiteral("not a well-formed property list (%1)").arg(m_xml.errorString());
        if (m_error.isEmpty() && !m_root)
            m_error = QStringLiteral("the property list holds no value");
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        return m_writer.finish(*m_root);
    }

private:
    void fail(const QString& why) {
        if (m_error.isEmpty())
            m_error = why;
    }

    void start() {
        const QStringView name = m_xml.name();
        if (name == u"plist") {
            if (m_sawPlist || !m_stack.empty() || m_root)
                fail(QStringLiteral("a property list inside a property list"));
            m_sawPlist = true;
            return;
        }
        if (name == u"dict" || name == u"array") {
            if (static_cast<int>(m_stack.size()) >= m_maximumDepth) {
                fail(QStringLiteral("the property list nests too deep"));
                return;
            }
            if (!m_stack.empty() && m_stack.back().dictionary && !m_stack.back().keyWaiting) {
                fail(QStringLiteral("a dictionary value without its key"));
                return;
            }
            Frame frame;
            frame.dictionary = name == u"dict";
            m_stack.push_back(std::move(frame));
            return;
        }
        if (name == u"key") {
            const QString text = m_xml.readElementText();
            if (m_stack.empty() || !m_stack.back().dictionary || m_stack.back().keyWaiting) {
                fail(QStringLiteral("a key outside a dictionary's keys"));
                return;
            }
            Frame& frame = m_stack.back();
            frame.keyWaiting = true;
            frame.pendingKey = m_writer.addKey(text);
            frame.uidKey = frame.references.empty() && text == QLatin1String("CF$UID");
            return;
        }
        const QString text = m_xml.readElementText();
        if (m_xml.hasError())
            return;
        if (name == u"string") {
            value(m_writer.addString(text));
        } else if (name == u"integer") {
            bool nonNegative = false;
            const std::optional<std::int64_t> number = integerOf(text, &nonNegative);
            if (!number) {
                fail(QStringLiteral("an integer that is none"));
                return;
            }
            if (nonNegative && !m_stack.empty() && m_stack.back().uidKey)
                m_stack.back().uidValue = static_cast<std::uint64_t>(*number);
            value(m_writer.addInteger(*number));
        } else if (name == u"real") {
            bool ok = false;
            const double number = text.trimmed().toDouble(&ok);
            if (!ok) {
                fail(QStringLiteral("a real number that is none"));
                return;
            }
            value(m_writer.addReal(number));
        } else if (name == u"true" || name == u"false") {
            value(m_writer.addBoolean(name == u"true"));
        } else if (name == u"date") {
            const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
            if (!date.isValid()) {
                fail(QStringLiteral("a date that is none"));
                return;
            }
            value(m_writer.addDate(PropertyList::secondsSinceReferenceDate(date)));
        } else if (name == u"data") {
            value(m_writer.addData(QByteArray::fromBase64(text.toLatin1())));
        } else {
            fail(QStringLiteral("an element <%1> that property lists do not have").arg(name));
        }
    }

    void end() {
        const QStringView name = m_xml.name();
        if (name != u"dict" && name != u"array")
            return;
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        if (frame.dictionary && frame.keyWaiting) {
            fail(QStringLiteral("a dictionary key without its value"));
            return;
        }
        if (frame.dictionary && frame.references.size() == 2 && frame.uidValue) {
            value(m_writer.addUid(*frame.uidValue));
            return;
        }
        if (!frame.dictionary) {
            value(m_writer.addArray(std::move(frame.references)));
            return;
        }
        const Ref dictionary = m_writer.addDictionary();
        for (std::size_t at = 0; at < frame.references.size(); at += 2)
            m_writer.addEntry(dictionary, frame.references[at], frame.references[at + 1]);
        value(dictionary);
    }

    void value(Ref reference) {
        if (m_stack.empty()) {
            if (m_root)
                fail(QStringLiteral("the property list holds more than one value"));
            m_root = reference;
            return;
        }
        Frame& frame = m_stack.back();
        if (!frame.dictionary) {
            frame.references.push_back(reference);
            return;
        }
        if (!frame.keyWaiting) {
            fail(QStringLiteral("a dictionary value without its key"));
            return;
        }
        frame.keyWaiting = false;
        if (!frame.uidKey || frame.references.size() > 0)
            frame.uidValue.reset();
        // The last value of a key given twice wins.
        std::size_t at = frame.references.size();
        if (frame.references.size() / 2 < linearSearchEntries) {
            for (std::size_t entry = 0; entry < frame.references.size(); entry += 2) {
                if (frame.references[entry] == frame.pendingKey)
                    at = entry;
            }
            if (frame.references.size() / 2 + 1 == linearSearchEntries) {
                for (std::size_t entry = 0; entry < frame.references.size(); entry += 2)
                    frame.keyAt.emplace(frame.references[entry], entry);
            }
        } else {
            const auto [found, added] = frame.keyAt.try_emplace(frame.pendingKey, at);
            if (!added)
                at = found->second;
        }
        if (at < frame.references.size()) {
            frame.references[at + 1] = reference;
            return;
        }
        if (!frame.keyAt.empty())
            frame.keyAt.try_emplace(frame.pendingKey, at);
        frame.references.push_back(frame.pendingKey);
        frame.references.push_back(reference);
    }

    QXmlStreamReader m_xml;
    int m_maximumDepth;
    BinaryPropertyListWriter m_writer;
    std::vector<Frame> m_stack;
    std::optional<Ref> m_root;
    bool m_sawPlist = false;
    QString m_error;
};

} // namespace

std::optional<QByteArray> toBinary(const QByteArray& xml, int maximumDepth, QString* error) {
    return Reader(xml, maximumDepth).read(error);
}

} // namespace XmlPropertyList
