/*
 * Supplies the sentences and pictures with which each language's OCR data is tested. A table pairs
 * a language id with a short sentence and a font that can draw its script, and photo() turns one
 * such row into a picture of dark text on a pale ground. The test takes the rows as its
 * parameters, draws each one, has the engine read it and compares the reading with the row's text.
 * Nothing is random here, so the same fonts give the same picture on each run.
 */
#include "LanguageSentences.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace LanguageSentences {

namespace {

// Used for more than Latin letters: the Greek, Cyrillic, Arabic, Persian and Hebrew rows are drawn
// with it too.
constexpr const char* latin = "DejaVu Sans";
// Shared by the Chinese, Japanese and Korean rows; Hindi and Thai name their fonts directly in the
// table.
constexpr const char* chineseJapaneseKorean = "WenQuanYi Zen Hei";

} // namespace

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. Being local to the function, it is also ready when googletest asks for its
// parameters. Each id has to be one from Settings::languages(), where the test looks up its row,
// and has to occur only once, because test names are made from it, with "zh-TW" becoming "zh_TW".
const std::vector<Sentence>& sentences() {
    static const std::vector<Sentence> all{
        {"af", "Ek s\u00ea vir hom: m\u00f4re is dit koud.", latin},
        {"sq", "Un\u00eb jam n\u00eb sht\u00ebpi \u00e7do dit\u00eb.", latin},
        {"ar",
         "\u0645\u0631\u062d\u0628\u0627 \u0628\u0643\u0645 \u0641\u064a "
         "\u0627\u0644\u0645\u062f\u064a\u0646\u0629",
         latin},
        {"be",
         "\u042f \u045e\u0431\u0430\u0447\u044b\u045e \u0432\u044f\u043b\u0456\u043a\u0456 "
         "\u0433\u043e\u0440\u0430\u0434.",
         latin},
        {"bg",
         "\u0412\u0435\u0447\u0435\u0440\u0442\u0430 \u0449\u0435 \u0431\u044a\u0434\u0435 "
         "\u0441\u0442\u0443\u0434\u0435\u043d\u043e.",
         latin},
        {"ca", "Aix\u00f2 \u00e9s el m\u00e9s important.", latin},
        {"zh", "\u4eca\u5929\u5929\u6c14\u5f88\u597d\u3002", chineseJapaneseKorean},
        {"zh-TW", "\u4eca\u5929\u5929\u6c23\u5f88\u597d\u3002", chineseJapaneseKorean},
        {"hr", "\u010covjek je do\u0161ao ku\u0107i u \u0161est sati.", latin},
        {"cs",
         "P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148 \u00fap\u011bl "
         "\u010f\u00e1belsk\u00e9 \u00f3dy.",
         latin},
        {"da", "Vi spiser r\u00f8dgr\u00f8d med fl\u00f8de p\u00e5 s\u00f8ndag.", latin},
        {"nl", "Het is een mooie dag in Belgi\u00eb.", latin},
        {"en", "The quick brown fox jumps over the lazy dog.", latin},
        {"et", "\u00d6\u00f6sel sadas lund ja t\u00e4na on k\u00fclm.", latin},
        {"fi", "T\u00e4n\u00e4\u00e4n on kaunis p\u00e4iv\u00e4 j\u00e4rvell\u00e4.", latin},
        {"fr", "Le gar\u00e7on mange une p\u00eache \u00e0 l'\u00e9cole.", latin},
        {"gl", "Ma\u00f1\u00e1 iremos \u00e1 praia con eles.", latin},
        {"de", "Gr\u00fc\u00dfe aus M\u00fcnchen und sch\u00f6ne Stra\u00dfen.", latin},
        {"el",
         "\u0397 \u03b8\u03ac\u03bb\u03b1\u03c3\u03c3\u03b1 \u03b5\u03af\u03bd\u03b1\u03b9 "
         "\u03c0\u03bf\u03bb\u03cd \u03cc\u03bc\u03bf\u03c1\u03c6\u03b7.",
         latin},
        {"iw", "\u05e9\u05dc\u05d5\u05dd \u05dc\u05db\u05d5\u05dc\u05dd", latin},
        {"hi",
         "\u092d\u093e\u0930\u0924 \u090f\u0915 \u092c\u0921\u093c\u093e "
         "\u0926\u0947\u0936 \u0939\u0948\u0964",
         "Lohit Devanagari"},
        {"hu", "\u00c1rv\u00edzt\u0171r\u0151 t\u00fck\u00f6rf\u00far\u00f3g\u00e9p.", latin},
        {"is", "\u00dea\u00f0 er gott ve\u00f0ur \u00ed dag.", latin},
        {"id", "Saya pergi ke pasar setiap pagi.", latin},
        {"it", "La citt\u00e0 \u00e8 pi\u00f9 bella di notte.", latin},
        {"ja", "\u3053\u308c\u306f\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3067\u3059\u3002",
         chineseJapaneseKorean},
        {"ko", "\uc624\ub298\uc740 \ub0a0\uc528\uac00 \uc88b\uc2b5\ub2c8\ub2e4.",
         chineseJapaneseKorean},
        {"lv", "\u0160odien ir \u013coti skaista diena.", latin},
        {"lt", "\u0104\u017euolas auga \u0161alia e\u017eero.", latin},
        {"mk",
         "\u0423\u0442\u0440\u0435 \u045c\u0435 \u043e\u0434\u0438\u043c\u0435 \u0432\u043e "
         "\u0421\u043a\u043e\u043f\u0458\u0435.",
         latin},
        {"ms", "Saya suka makan nasi lemak.", latin},
        {"mt", "Il-\u0127ob\u017c huwa tajjeb \u0127afna.", latin},
        {"no", "Bl\u00e5b\u00e6rsyltet\u00f8y er godt p\u00e5 br\u00f8d.", latin},
        {"fa",
         "\u0627\u0645\u0631\u0648\u0632 \u0647\u0648\u0627 \u062e\u0648\u0628 "
         "\u0627\u0633\u062a",
         latin},
        {"pl", "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144.", latin},
        {"pt", "A informa\u00e7\u00e3o n\u00e3o est\u00e1 dispon\u00edvel.", latin},
        {"ro",
         "\u0218tiin\u021ba \u0219i \u00eenv\u0103\u021b\u0103m\u00e2ntul sunt "
         "importante.",
         latin},
        {"ru",
         "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 "
         "\u043c\u044f\u0433\u043a\u0438\u0445 \u0431\u0443\u043b\u043e\u043a.",
         latin},
        {"sr",
         "\u0414\u043e\u0431\u0440\u043e \u0458\u0443\u0442\u0440\u043e, \u043a\u0430\u043a\u043e "
         "\u0441\u0442\u0435?",
         latin},
        {"sk",
         "K\u0155de\u013e \u010fat\u013eov u\u010d\u00ed ko\u0148a \u017eera\u0165 "
         "k\u00f4ru.",
         latin},
        {"sl", "\u0160ola je blizu \u017eelezni\u0161ke postaje.", latin},
        {"es", "El ni\u00f1o comi\u00f3 una pi\u00f1a en Espa\u00f1a.", latin},
        {"sw", "Habari za asubuhi, rafiki yangu.", latin},
        {"sv", "T\u00e5get till G\u00f6teborg g\u00e5r klockan \u00e5tta.", latin},
        {"tl", "Magandang umaga po sa inyong lahat.", latin},
        {"th",
         "\u0e27\u0e31\u0e19\u0e19\u0e35\u0e49\u0e2d\u0e32\u0e01\u0e32\u0e28\u0e14\u0e35"
         "\u0e21\u0e32\u0e01",
         "Garuda"},
        {"tr", "Tren yar\u0131n sabah erken kalk\u0131yor.", latin},
        {"uk",
         "\u0490\u0430\u043d\u043e\u043a \u0431\u0456\u043b\u044f "
         "\u0457\u0445\u043d\u044c\u043e\u0433\u043e "
         "\u0434\u043e\u043c\u0443.",
         latin},
        {"vi", "Ti\u1ebfng Vi\u1ec7t r\u1ea5t \u0111\u1eb9p v\u00e0 phong ph\u00fa.", latin},
    };
    return all;
}

// Needs a running GUI application, as it measures and draws with fonts. The sentence's font should
// be installed: Qt quietly puts another in its place, and the engine would then read different
// letter shapes.
QImage photo(const Sentence& sentence) {
    const QString text = QString::fromUtf8(sentence.text);
    QFont font(QString::fromUtf8(sentence.font));
    font.setPixelSize(44);
    // The picture grows with the text so that nothing is cut off: 160 is the margin of 80 on both
    // sides. A text 1000 pixels wide keeps the minimum of 1600, while one of 1500 gives 1660.
    const int width = std::max(1600, QFontMetrics(font).horizontalAdvance(text) + 160);
    QImage image(width, 400, QImage::Format_RGB32);
    image.fill(QColor(236, 232, 222));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 36));
    // Takes the same 80 pixels off the left and right that the width allowed for; a change to one
    // needs the same change to the other, or long sentences lose their room.
    painter.drawText(image.rect().adjusted(80, 0, -80, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return image;
}

} // namespace LanguageSentences
