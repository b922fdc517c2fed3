/*
 * Implements a text field whose content mixes plain text with tokens, where each token is one
 * object replacement character whose format carries the represented object, its title and its
 * settings flag. A handler registered with the document layout sizes and paints those characters
 * as capsules, and records where each one was drawn so that mouse presses can be matched to a
 * token. A delegate, or a shared default one, supplies titles, settings, pasteboard reading and
 * writing, and may filter inserted objects. Content goes in through insertObjectsRaw and comes out
 * through objectsInRange, which turns runs of text into strings and tokens back into their
 * objects.
 */
#include "app/uikit/MCTokenField.h"

#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCTextEntry.h"
#include "app/uikit/MCTextFieldCell.h"
#include "platform/core/MCPropertyList.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

using namespace MCColorQuillon;

// MIME format names used by writeTokenPropertyList and readTokenPropertyList; the family entry
// lets a reader accept only data written for the same family.
const QString kMCTokenPasteboardType = QStringLiteral("MCTokenPasteboardType");
const QString kMCTokenPasteboardFamilyType = QStringLiteral("MCTokenPasteboardFamily");

namespace {

// A token is one object replacement character whose format carries these.
constexpr int kTokenObjectType = QTextFormat::UserObject + 1;
// Keys for the token format's properties: the represented object, its display title and its
// settings flag, all set once in insertObjectsRaw.
constexpr int kTokenObjectProperty = QTextFormat::UserProperty + 1;
constexpr int kTokenTitleProperty = QTextFormat::UserProperty + 2;
constexpr int kTokenHasSettingsProperty = QTextFormat::UserProperty + 3;

MCDarkTokenFieldDelegate &defaultDelegate()
{
    // One shared default delegate, used whenever no delegate is set; as a function-local static,
    // it is built on first use.
    static MCDarkTokenFieldDelegate delegate;
    return delegate;
}

// What typed and pasted text is written with: white, whatever came before the caret.
QTextCharFormat plainFormat()
{
    // The format carries nothing but the foreground, so text written with it has no token object
    // type and no token properties.
    QTextCharFormat format;
    format.setForeground(Qt::white);
    return format;
}

bool isToken(const QTextCharFormat &format)
{
    // The object type alone marks a token's format; objectsInRange also checks that the character
    // is the replacement character.
    return format.objectType() == kTokenObjectType;
}

} // namespace

// Delegate defaults -------------------------------------------------------------------------

QString MCDarkTokenFieldDelegate::tokenFieldDisplayStringForRepresentedObject(MCTokenField *, const QVariant &object)
{
    // The default title is the object's own string conversion, which is empty for types QVariant
    // cannot convert.
    return object.toString();
}

bool MCDarkTokenFieldDelegate::tokenFieldRepresentedObjectHasSettings(MCTokenField *, const QVariant &)
{
    return false;
}

bool MCDarkTokenFieldDelegate::tokenFieldShowSettingsForRepresentedObject(MCTokenField *, const QVariant &,
                                                                         const QRectF &)
{
    return false;
}

QVariantList MCDarkTokenFieldDelegate::tokenFieldShouldAddObjectsAtIndex(MCTokenField *, const QVariantList &objects,
                                                                         qint64)
{
    // The default filter accepts every object unchanged and ignores the index.
    return objects;
}

bool MCDarkTokenFieldDelegate::tokenFieldWriteRepresentedObjectsToPasteboard(MCTokenField *, const QVariantList &,
                                                                             QMimeData *)
{
    // Returning false tells createMimeDataFromSelection to fall back to plain text.
    return false;
}

QVariantList MCDarkTokenFieldDelegate::tokenFieldReadFromPasteboard(MCTokenField *, const QMimeData *pasteboard)
{
    const QString text = pasteboard->text();
    // The default reads only the plain text, as one string object, so pasted text becomes text and
    // not a token; empty text gives an empty list, and nothing is pasted.
    return text.isEmpty() ? QVariantList() : QVariantList{text};
}

// Token cell --------------------------------------------------------------------------------

unsigned MCDarkTokenAttachmentCell::drawingMode(bool highlighted, bool hasWindow, bool windowIsKey, bool insideSelection)
{
    // Worked cases: highlighted in an inactive window gives Normal, highlighted with no window
    // gives Highlighted, and inside the selection in the key window gives Selected whether
    // highlighted or not.
    unsigned mode = highlighted && (!hasWindow || windowIsKey) ? Highlighted : Normal;
    if (insideSelection && hasWindow && windowIsKey)
        mode = Selected;
    return mode;
}

QColor MCDarkTokenAttachmentCell::tokenFillColorForDrawingMode(unsigned mode)
{
    switch (mode) {
    case Normal: return colorWithBrightness(0.43, 1.0);
    case Highlighted: return colorWithBrightness(0.53, 1.0);
    case Selected: return colorWithSaturation(0.5, 0.53, 1.0);
    // Any other mode gives an invalid colour, and drawToken then leaves the capsule unfilled.
    default: return QColor();
    }
}

QSizeF MCDarkTokenAttachmentCell::cellSizeForTitleSize(const QSizeF &titleSize, bool hasSettings)
{
    // The width adds trunc(height + 8) to the title width: a 50×15 title gives 73×17 without
    // settings, and with settings it grows by the arrow image width plus 4.
    double width = titleSize.width() + std::trunc(titleSize.height() + 8);
    if (hasSettings)
        width += arrowImageWidth() + 4;
    return {width, titleSize.height() + 2};
}

QSizeF MCDarkTokenAttachmentCell::cellSize(const QString &title, const QFont &font, bool hasSettings)
{
    const QFontMetricsF metrics(font);
    return cellSizeForTitleSize(QSizeF(metrics.horizontalAdvance(title), metrics.height()), hasSettings);
}

QRectF MCDarkTokenAttachmentCell::titleRectForBounds(const QRectF &bounds)
{
    QRectF rect = bounds;
    // The rect is first widened to at least height + 8 and truncated, then inset on both sides by
    // trunc(height / 2 + 4): a 73×17 bound keeps width 73 and is inset by 12 on each side, leaving
    // 49.
    rect.setWidth(std::trunc(std::max(rect.width(), rect.height() + 8)));
    const double inset = std::trunc(bounds.height() / 2 + 4);
    return rect.adjusted(inset, 0, -inset, 0);
}

QRectF MCDarkTokenAttachmentCell::tokenBounds(const QRectF &frame)
{
    QRectF bounds = frame.adjusted(0, 1, 0, -1);
    // One pixel comes off the top and bottom, and the width never drops below height + 6; at that
    // minimum the straight part of the capsule shrinks to zero and the two end arcs meet.
    bounds.setWidth(std::max(bounds.width(), bounds.height() + 6));
    return bounds;
}

QPainterPath MCDarkTokenAttachmentCell::capsulePath(const QRectF &frame)
{
    const QRectF b = tokenBounds(frame);
    const double r = b.height() / 2;
    // The straight edges run between the centres of the two end arcs, with each end kept 3 pixels
    // inside the bounds: for a 73×17 frame at the origin, the bounds are 73×15 from y 1, r is 7.5,
    // the straight part runs from x 10.5 to 62.5, and the right arc spans x 55 to 70.
    const double left = b.left() + 3 + r, right = b.right() - 3 - r;
    QPainterPath path;
    path.moveTo(left, b.top());
    path.lineTo(right, b.top());
    // Each arc sweeps 180 degrees clockwise: the right one from the top round to the bottom, and
    // the left one from the bottom back to the top.
    path.arcTo(QRectF(right - r, b.top(), 2 * r, 2 * r), 90, -180);
    path.lineTo(left, b.bottom());
    path.arcTo(QRectF(left - r, b.top(), 2 * r, 2 * r), 270, -180);
    path.closeSubpath();
    return path;
}

QPolygonF MCDarkTokenAttachmentCell::settingsTriangle(const QRectF &frame, MCControlSize size)
{
    const QRectF b = tokenBounds(frame);
    // The triangle points down and is placed from the right edge of the bounds at their vertical
    // centre; it is 6 wide and 5 tall for the small size, and 8 wide and 6 tall otherwise.
    const QPointF origin(b.right(), b.center().y());
    if (size == MCControlSize::Small)
        return QPolygonF({origin + QPointF(-14.5, -2.0), origin + QPointF(-11.5, 3.0), origin + QPointF(-8.5, -2.0)});
    return QPolygonF({origin + QPointF(-17.0, -2.5), origin + QPointF(-13.0, 3.5), origin + QPointF(-9.0, -2.5)});
}

void MCDarkTokenAttachmentCell::drawToken(QPainter &painter, const QRectF &frame, const QString &title,
                                          const QFont &font, bool hasSettings, MCControlSize size, unsigned mode)
{
    // Painter state is saved and restored, so the antialiasing, font, pen and brush set here do
    // not leak into the rest of the layout's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = tokenFillColorForDrawingMode(mode);
    if (fill.isValid())
        painter.fillPath(capsulePath(frame), fill);
    const QRectF titleRect = titleRectForBounds(frame);
    painter.setFont(font);
    painter.setPen(tokenTitleColorForDrawingMode(mode));
    // The title is elided at the right to the title rect's width, so a longer title ends in an
    // ellipsis instead of running over the capsule's end.
    const QString shown = QFontMetricsF(font).elidedText(title, Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hasSettings) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(settingsTriangle(frame, size));
    }
    painter.restore();
}

// Field cell --------------------------------------------------------------------------------

MCDarkTokenFieldCell::MCDarkTokenFieldCell(MCTokenField *field)
    : QObject(field)
    , m_field(field)
{
}

QRectF MCDarkTokenFieldCell::bezelRect(const QRectF &frame)
{
    return MCDarkTextFieldBezelRect(frame);
}

MCFillStroke MCDarkTokenFieldCell::bezelColors(bool enabled, bool editing)
{
    return MCDarkTextFieldBezelColors(enabled, editing);
}

QRectF MCDarkTokenFieldCell::focusRingRect(const QRectF &frame)
{
    // The ring rect loses half a pixel at the top and bottom, then shifts down by half a pixel: a
    // frame from y 0 to 22 gives y 1 to 22.
    return frame.adjusted(0, 0.5, 0, -0.5).translated(0, 0.5);
}

void MCDarkTokenFieldCell::drawBezelWithFrame(QPainter &painter, const QRectF &frame) const
{
    QPainterPath bezel;
    bezel.addRoundedRect(bezelRect(frame), 3.0, 3.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The colours follow the field's enabled and editing state, read at paint time.
    MCFillAndStroke(painter, bezel, bezelColors(m_field->isEnabled(), m_field->isEditing()));
    painter.restore();
}

// Called by the document layout for each token character; the size is the capsule size for the
// title stored in the format, in the field's current font.
QSizeF MCDarkTokenFieldCell::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    return MCDarkTokenAttachmentCell::cellSize(format.property(kTokenTitleProperty).toString(), m_field->font(),
                                               format.property(kTokenHasSettingsProperty).toBool());
}

void MCDarkTokenFieldCell::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int position,
                                      const QTextFormat &format)
{
    // Painting doubles as hit-test bookkeeping: the rect given here, in the coordinates the layout
    // paints in, is stored under the token's document position and read later by tokenRects.
    m_field->recordTokenRect(position, rect);
    const QWidget *window = m_field->window();
    // The token counts as being in an active window when the tracking class assumes one or the
    // field's window is active; with no window, drawingMode never chooses Selected.
    const bool active = MCMouseOverTracking::assumesActiveWindow() || m_field->isActiveWindow();
    const unsigned mode = MCDarkTokenAttachmentCell::drawingMode(m_field->isTokenHighlighted(position), window != nullptr,
                                                                 active, m_field->isTokenInSelection(position));
    MCDarkTokenAttachmentCell::drawToken(*painter, rect, format.property(kTokenTitleProperty).toString(),
                                         m_field->font(), format.property(kTokenHasSettingsProperty).toBool(),
                                         m_field->controlSize(), mode);
}

// Field -------------------------------------------------------------------------------------

MCTokenField::MCTokenField(QWidget *parent)
    : QTextEdit(parent)
    , m_cell(new MCDarkTokenFieldCell(this))
{
    // Plain text only, with no wrapping and no scroll bars: the field starts as one line, and
    // setAcceptsLineBreaks switches the wrapping and the vertical bar.
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Tab moves focus instead of inserting a tab.
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(MCControlFont(m_controlSize));
    document()->setDocumentMargin(3);
    // Every character whose format has the token object type is sized and drawn by m_cell; the
    // destructor unregisters it.
    document()->documentLayout()->registerHandler(kTokenObjectType, m_cell);
    // The viewport does not fill its own background, so the bezel painted in paintEvent is what
    // shows behind the text.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    // Uses the same colours as the line edit's palette, without the placeholder colour, and is
    // applied again on each appearance-kind change.
    auto applyTheme = [this] {
        QPalette palette = this->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Text, Qt::white);
            palette.setColor(group, QPalette::Highlight, colorWithBrightness(0.8, 1.0));
            palette.setColor(group, QPalette::HighlightedText, colorWithBrightness(0.2, 1.0));
        }
        palette.setColor(QPalette::Disabled, QPalette::Text, colorWithWhite(1.0, 0.5));
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Window, Qt::transparent);
        setPalette(palette);
    };
    applyTheme();
    connect(&MCAppearanceObserver::sharedObserver(), &MCAppearanceObserver::appearanceKindChanged, this, applyTheme);

    // A single-shot timer of kClickInterval tells a click from a held press: if it fires while a
    // token is pressed, pressHeld selects the token.
    m_clickTimer.setSingleShot(true);
    m_clickTimer.setInterval(kClickInterval);
    connect(&m_clickTimer, &QTimer::timeout, this, &MCTokenField::pressHeld);
    // Every text change, typed or set, is reported as a change of the object value.
    connect(this, &QTextEdit::textChanged, this, &MCTokenField::objectValueChanged);
}

MCTokenField::~MCTokenField()
{
    document()->documentLayout()->unregisterHandler(kTokenObjectType, m_cell);
}

void MCTokenField::setControlSize(MCControlSize size)
{
    m_controlSize = size;
    // A new size changes the font, and with it the token and field heights; updateGeometry lets
    // layouts pick up the new sizeHint.
    setFont(MCControlFont(size));
    updateGeometry();
    update();
}

void MCTokenField::setAcceptsLineBreaks(bool accepts)
{
    // With line breaks, the field wraps to its width and scrolls vertically as needed; without
    // them, it stays one line, and Return only ends typing because MCIsOneLineTextEntry counts it
    // as one-line.
    m_acceptsLineBreaks = accepts;
    setLineWrapMode(accepts ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(accepts ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QSize MCTokenField::sizeHint() const
{
    // The width is fixed at 200; the height is the font height + 8, at least 22 for the regular
    // size and 19 otherwise, so a 13-pixel font gives 22 at regular size and 21 at small.
    return {200, qMax(m_controlSize == MCControlSize::Regular ? 22 : 19, fontMetrics().height() + 8)};
}

QSize MCTokenField::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

QVariantList MCTokenField::objectsInRange(int from, int to) const
{
    QVariantList objects;
    QString text;
    auto flushText = [&] {
        if (!text.isEmpty())
            objects.append(text);
        text.clear();
    };
    // Walks the half-open range [from, to) character by character, collecting runs of text and
    // emitting one string per run and the stored object per token: text ab, a token, then c gives
    // ab, the object, c.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // The separator between blocks is the character just before a block's position, so it
        // counts when position − 1 lies in the range, which is what position > from and position
        // <= to test; it becomes a newline with line breaks and a blank without.
        if (block != document()->begin() && block.position() > from && block.position() <= to)
            text += m_acceptsLineBreaks ? QLatin1Char('\n') : QLatin1Char(' '); // one-line: a blank
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString fragmentText = fragment.text();
            for (int i = 0; i < fragmentText.size(); ++i) {
                const int position = fragment.position() + i;
                if (position < from || position >= to)
                    continue;
                // A replacement character counts as a token only when its format has the token
                // type; any other replacement character is copied as text.
                if (fragmentText[i] == QChar::ObjectReplacementCharacter && isToken(fragment.charFormat())) {
                    flushText();
                    objects.append(fragment.charFormat().property(kTokenObjectProperty));
                } else if (fragmentText[i] == QChar::LineSeparator) {
                    text += m_acceptsLineBreaks ? QLatin1Char('\n') : QLatin1Char(' ');
                } else {
                    text += fragmentText[i];
                }
            }
        }
    }
    // The last run is flushed here; an empty range or an empty document gives an empty list.
    flushText();
    return objects;
}

QList<int> MCTokenField::tokenPositions() const
{
    QList<int> positions;
    // Collects the document position of every token character, in document order.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!isToken(fragment.charFormat()))
                continue;
            const QString text = fragment.text();
            for (int i = 0; i < text.size(); ++i)
                if (text[i] == QChar::ObjectReplacementCharacter)
                    positions.append(fragment.position() + i);
        }
    }
    return positions;
}

void MCTokenField::replaceTokenAtPosition(int position, const QVariant &object)
{
    // A position that does not hold a token is ignored.
    if (!tokenPositions().contains(position))
        return;
    QTextCursor cursor(document());
    // The removal and insertion form one edit block and so one undo step; insertObjectsRaw is
    // called directly, so the delegate's add filter never sees a replacement.
    cursor.beginEditBlock();
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertObjectsRaw(cursor, {object});
    cursor.endEditBlock();
}

QVariantList MCTokenField::objectValue() const
{
    // characterCount includes the document's final paragraph separator, which no fragment
    // contains, so the range takes in every character.
    return objectsInRange(0, document()->characterCount());
}

void MCTokenField::insertObjectsRaw(QTextCursor &cursor, const QVariantList &objects)
{
    // Falls back to the shared default delegate when none is set; every method that calls the
    // delegate makes the same choice.
    MCDarkTokenFieldDelegate &delegate = m_delegate ? *m_delegate : defaultDelegate();
    for (const QVariant &object : objects) {
        if (object.typeId() == QMetaType::QString) {
            QString text = object.toString();
            // A string object is written as plain text, never as a token; its newlines become line
            // separators when line breaks are accepted and blanks otherwise, matching what
            // objectsInRange gives back.
            text.replace(QLatin1Char('\n'), m_acceptsLineBreaks ? QChar(QChar::LineSeparator) : QChar(u' '));
            cursor.insertText(text, plainFormat());
            continue;
        }
        // Any non-string object becomes one replacement character, with the object, its title and
        // its settings flag in the format; the title is read only here, so a later change in the
        // delegate's titles shows only after the token is inserted again.
        QTextCharFormat format = plainFormat();
        format.setObjectType(kTokenObjectType);
        format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        format.setProperty(kTokenObjectProperty, object);
        format.setProperty(kTokenTitleProperty, delegate.tokenFieldDisplayStringForRepresentedObject(this, object));
        format.setProperty(kTokenHasSettingsProperty, delegate.tokenFieldRepresentedObjectHasSettings(this, object));
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    }
    // The cursor's format is reset afterwards, so text typed next is not written in the token
    // format.
    cursor.setCharFormat(plainFormat());
}

void MCTokenField::setObjectValue(const QVariantList &objects)
{
    // One edit: the document lays out and announces its change once, not once per object.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    insertObjectsRaw(cursor, objects);
    cursor.endEditBlock();
    // The whole document is replaced as one edit block and then the undo history is cleared, so
    // undo cannot bring back the old value; selectText then puts the caret at the end.
    document()->clearUndoRedoStacks();
    selectText();
}

void MCTokenField::insertObjectsAtCursor(QTextCursor &cursor, const QVariantList &objects)
{
    MCDarkTokenFieldDelegate &delegate = m_delegate ? *m_delegate : defaultDelegate();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // The index given to the delegate counts the objects before the cursor once any selection is
    // removed: after ab and one token it is 2, and with the caret between ab and c it is 1, since
    // a text run counts as one object.
    const qint64 index = objectsInRange(0, cursor.position()).size();
    insertObjectsRaw(cursor, delegate.tokenFieldShouldAddObjectsAtIndex(this, objects, index));
    cursor.endEditBlock();
}

void MCTokenField::insertObjects(const QVariantList &objects)
{
    QTextCursor cursor = textCursor();
    insertObjectsAtCursor(cursor, objects);
    // The moved cursor is set back on the field, so the caret ends after the inserted objects.
    setTextCursor(cursor);
}

void MCTokenField::selectText()
{
    QTextCursor cursor = textCursor();
    // Moves the caret to the end of the document, which drops any selection, and gives it the
    // plain format for the next typed text.
    cursor.movePosition(QTextCursor::End);
    cursor.setCharFormat(plainFormat());
    setTextCursor(cursor);
}

void MCTokenField::writeTokenPropertyList(QMimeData *pasteboard, const QVariantList &plist)
{
    // The list is stored as property-list data under the token MIME type, encoded by
    // platform::dataFromPropertyList.
    pasteboard->setData(kMCTokenPasteboardType, platform::dataFromPropertyList(plist));
}

QVariantList MCTokenField::readTokenPropertyList(const QMimeData *pasteboard)
{
    if (!pasteboard->hasFormat(kMCTokenPasteboardType))
        return {};
    const QVariant plist = platform::propertyListFromData(pasteboard->data(kMCTokenPasteboardType));
    // Missing data, or data that does not decode to a list, gives an empty list.
    return plist.typeId() == QMetaType::QVariantList ? plist.toList() : QVariantList();
}

void MCTokenField::writeTokenPropertyList(QMimeData *pasteboard, const QVariantList &plist, const QString &family)
{
    writeTokenPropertyList(pasteboard, plist);
    // The family name is stored as UTF-8 beside the list, and the reader below returns nothing
    // unless its family matches exactly.
    pasteboard->setData(kMCTokenPasteboardFamilyType, family.toUtf8());
}

QVariantList MCTokenField::readTokenPropertyList(const QMimeData *pasteboard, const QString &family)
{
    if (QString::fromUtf8(pasteboard->data(kMCTokenPasteboardFamilyType)) != family)
        return {};
    return readTokenPropertyList(pasteboard);
}

QMimeData *MCTokenField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    // Objects come from the selection only; without a selection, start equals end and the list is
    // empty.
    const QVariantList objects = objectsInRange(cursor.selectionStart(), cursor.selectionEnd());
    auto *mime = new QMimeData;
    // The delegate API takes a non-const field, so const is cast away to pass it.
    auto *self = const_cast<MCTokenField *>(this);
    MCDarkTokenFieldDelegate &delegate = m_delegate ? *m_delegate : defaultDelegate();
    // When the delegate writes nothing, the clipboard gets plain text: strings as they are and
    // tokens by their display titles, joined with no separator, so ab, a token titled x, and c
    // give abxc.
    if (!delegate.tokenFieldWriteRepresentedObjectsToPasteboard(self, objects, mime)) {
        QString text;
        for (const QVariant &object : objects)
            text += object.typeId() == QMetaType::QString
                        ? object.toString()
                        : delegate.tokenFieldDisplayStringForRepresentedObject(self, object);
        mime->setText(text);
    }
    return mime;
}

bool MCTokenField::canInsertFromMimeData(const QMimeData *source) const
{
    // Accepts token data or any text; the delegate decides in insertFromMimeData what is actually
    // inserted.
    return source->hasFormat(kMCTokenPasteboardType) || source->hasText();
}

void MCTokenField::insertFromMimeData(const QMimeData *source)
{
    MCDarkTokenFieldDelegate &delegate = m_delegate ? *m_delegate : defaultDelegate();
    const QVariantList objects = delegate.tokenFieldReadFromPasteboard(this, source);
    // When the delegate reads nothing, the paste does nothing and the selection stays.
    if (objects.isEmpty())
        return;
    // The paste goes through insertObjects, so it replaces the selection and passes through the
    // delegate's add filter.
    insertObjects(objects);
    ensureCursorVisible();
}

QPointF MCTokenField::documentOffset() const
{
    // The scroll offset in document pixels, taken from the scroll bars' values.
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void MCTokenField::recordTokenRect(int position, const QRectF &documentRect)
{
    // Overwrites any rect already stored for the same position.
    m_tokenRects.insert(position, documentRect);
}

QList<QPair<int, QRectF>> MCTokenField::tokenRects() const
{
    QList<QPair<int, QRectF>> rects;
    // Stored rects are translated by the viewport's position less the scroll offset, and sorted by
    // document position so the first match in tokenAtPoint is the earliest token.
    const QPointF origin = QPointF(viewport()->pos()) - documentOffset();
    for (auto it = m_tokenRects.cbegin(); it != m_tokenRects.cend(); ++it)
        rects.append({it.key(), it.value().translated(origin)});
    std::sort(rects.begin(), rects.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return rects;
}

std::optional<int> MCTokenField::tokenAtPoint(const QPointF &point) const
{
    // Returns the first token whose last painted rect contains the point, or nothing; only tokens
    // painted since the last clear can match.
    for (const auto &[position, rect] : tokenRects())
        if (rect.contains(point))
            return position;
    return std::nullopt;
}

bool MCTokenField::isTokenInSelection(int position) const
{
    const QTextCursor cursor = textCursor();
    // A half-open test: the token at selectionEnd lies outside the selection.
    return cursor.hasSelection() && cursor.selectionStart() <= position && position < cursor.selectionEnd();
}

void MCTokenField::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        // The bezel goes on the viewport before the text, so the text and tokens are painted over
        // it.
        m_cell->drawBezelWithFrame(painter, QRectF(viewport()->rect()));
    }
    // Cleared just before the base class paints, because drawObject records a rect for each token
    // it draws during that paint.
    m_tokenRects.clear();
    QTextEdit::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(viewport());
        QPainterPath ring;
        // The focus ring is drawn last, inset one pixel at the sides and bottom of the focus ring
        // rect, with radius 3.
        ring.addRoundedRect(MCDarkTokenFieldCell::focusRingRect(QRectF(viewport()->rect())).adjusted(1, 0, -1, -1), 3, 3);
        MCDrawFocusRing(painter, ring);
    }
}

void MCTokenField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    // Focus gained by Tab or any other non-mouse reason moves the caret to the end; a click keeps
    // the caret where QTextEdit put it.
    if (event->reason() != Qt::MouseFocusReason)
        selectText();
}

void MCTokenField::keyPressEvent(QKeyEvent *event)
{
    if (MCReturnEndsTyping(event, this)) {
        // One line: Return ends the typing, which is already the field's value. The key
        // stays here: the user finished a word, not the window's task, so it never reaches
        // the window's default button.
        event->accept();
        return;
    }
    // Reached only when the field accepts line breaks, since MCReturnEndsTyping catches Return and
    // Enter otherwise.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A new line within the text (a line separator, so the text stays one paragraph).
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertText(QString(QChar::LineSeparator), plainFormat());
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    // Printable text typed without Control or Meta is inserted here, with Alt allowed through;
    // shortcuts and editing keys fall to QTextEdit below.
    if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // Typed text is plain white text, even right after a token or over a selection.
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertText(event->text(), plainFormat());
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MCTokenField::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on a painted token is handled here; any other press, including one on
    // text, goes to QTextEdit.
    const std::optional<int> token = event->button() == Qt::LeftButton ? tokenAtPoint(event->position()) : std::nullopt;
    if (!token) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    // Focus is given with the mouse reason, so focusInEvent leaves the caret alone.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_pressedToken = token;
    m_pressHeld = false;
    // The timer decides between click and hold: if it fires before release, pressHeld selects the
    // token.
    m_clickTimer.start();
    viewport()->update();
    event->accept();
}

void MCTokenField::pressHeld()
{
    // Does nothing unless a token is pressed.
    if (!m_pressedToken)
        return;
    // Held past the click time: the press selects the token (and may go on to drag it).
    m_pressHeld = true;
    QTextCursor cursor = textCursor();
    // Selects exactly the token's one character.
    cursor.setPosition(*m_pressedToken);
    cursor.setPosition(*m_pressedToken + 1, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void MCTokenField::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases of other buttons, and releases with no token pressed, go to QTextEdit.
    if (!m_pressedToken || event->button() != Qt::LeftButton) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    // The press state is read and then cleared first, so a later press starts fresh; a release
    // after a hold keeps the selection that pressHeld made and does nothing more.
    const int position = *m_pressedToken;
    const bool click = !m_pressHeld;
    m_clickTimer.stop();
    m_pressedToken.reset();
    m_pressHeld = false;
    viewport()->update();
    if (!click)
        return;
    const QVariantList objects = objectsInRange(position, position + 1);
    // The token's last painted rect, in the same widget coordinates as tokenRects, is passed to
    // the delegate so settings can open next to the token.
    const QRectF frame = m_tokenRects.value(position).translated(QPointF(viewport()->pos()) - documentOffset());
    MCDarkTokenFieldDelegate &delegate = m_delegate ? *m_delegate : defaultDelegate();
    // A quick click first offers the token's object to the delegate; when the delegate shows
    // settings, the click is done.
    if (!objects.isEmpty() && delegate.tokenFieldShowSettingsForRepresentedObject(this, objects.first(), frame))
        return;
    // Otherwise the click selects the token, by setting the pressed position again just for
    // pressHeld and clearing it afterwards.
    m_pressedToken = position;
    pressHeld();
    m_pressedToken.reset();
    m_pressHeld = false;
}
