/*
 * Turns key, wheel, mouse and context-menu input on the waveform view into changes to the model
 * (sample buffer, cursor, selection, channel flags) and to WaveformState (edit mode, drag and
 * row-resize state), and returns a ViewUpdate naming what the caller must repaint, the pointer
 * shape and confinement, and any dialog command. Holding Shift or Control sets the select or draw
 * mode on key down, and releasing either key resets it; the mouse handlers branch on that mode.
 * leftButtonDown records the button, anchor and stroke start; pointerMove reads them during a
 * drag, and leftButtonUp clears them. Helpers build partial updates that are merged with
 * operator|=. Every sample edit first calls the beforeEdit hook; a pen stroke calls it once.
 */
#include "logic/waveform_input.h"

#include <algorithm>

#include "base/format.h"
#include "base/text_utils.h"
#include "config/mode.h"

namespace zf {

namespace {

// Gives 0 or 1: the sample is shifted right by ch and masked to its lowest bit. For example,
// sample 0b0100 on channel 2 gives 1.
int levelAt(const SampleBuffer& buffer, std::uint32_t p, unsigned ch) {
    return (sampleOrLast(buffer, p) >> ch) & 1;
}

// Highest sample a level drawing may write: inside the buffer, whatever the pointer says.
bool drawLimit(const SampleBuffer& buffer, std::uint32_t& limit) {
    // Callers skip the pen entirely on false. Otherwise the limit is the last buffer slot, e.g.
    // 4095 for a capacity of 4096, even if that lies beyond the record.
    if (!buffer.hasStorage() || buffer.capacity() == 0) return false;
    limit = buffer.capacity() - 1;
    return true;
}

Confinement plotConfinement(const WaveformState& st) {
    // The max() calls keep right greater than left and bottom at least the image top, even when
    // the client area is tiny. leftButtonUp lifts the confinement by sending an empty
    // Confinement{}.
    return {true, kPlotLeft, kImageTop - 2, std::max(st.clientWidth - 1, kPlotLeft + 1),
            std::max(st.clientHeight - 1, kImageTop)};
}

Confinement rowConfinement(const WaveformState& st, int row) {
    // Confines a pen stroke vertically to the row it started in: from the row's top down to three
    // pixels above its bottom.
    const int top = kImageTop + rowTop(st, row);
    return {true, kPlotLeft, top, std::max(st.clientWidth - 1, kPlotLeft + 1),
            top + rowHeight(st, row) - 3};
}

ViewUpdate fromScroll(ScrollResult r) {
    // Every scroll counts as handled, but repaint, cursor and scroll bar are flagged only when the
    // position actually changed.
    ViewUpdate u;
    u.handled = true;
    if (r.changed) {
        u.repaint = true;
        u.showCursor = true;
        u.scrollBarMoved = true;
    }
    return u;
}

ViewUpdate scrollBy(WaveformState& st, ViewState& view, std::int64_t delta) {
    // The sum is done in 64 bits, so Up at position 0 passes -1 to scrollTo rather than a wrapped
    // unsigned value.
    return fromScroll(scrollTo(st, view, static_cast<std::int64_t>(st.scrollPos) + delta));
}

// The whole record; the last sample included.
ViewUpdate selectAll(WaveformModel& m, WaveformState& st) {
    // anchor 0 and anchorEnd at the selection end let a later Shift press or drag start from this
    // selection.
    setSelection(m, 0, markLimit(m.buffer));
    st.anchor = 0;
    st.anchorEnd = m.view.selEnd;
    ViewUpdate u;
    u.handled = true;
    u.panelUpdate = true;
    u.repaint = true;
    return u;
}

ViewUpdate zoomed() {
    // These are the flags every zoom change needs; the layout and the scroll bar both depend on
    // the zoom.
    ViewUpdate u;
    u.handled = true;
    u.repaint = true;
    u.layoutChanged = true;
    u.scrollBarMoved = true;
    u.showCursor = true;
    return u;
}

ViewUpdate zoomStep(WaveformModel& m, WaveformState& st, bool in) {
    const ViewZoom zoom = m.zoom();
    // Zooming out is bounded by leastZoom. zoomAnchor supplies the point the zoom is centred on.
    zoomAt(st, m, in ? zoomIn(zoom) : zoomOut(zoom, leastZoom(st, m)), zoomAnchor(st, m));
    return zoomed();
}

// The key table shared by the panel's hook and the view's own key messages (Ctrl+A aside).
ViewUpdate keyAction(WaveformModel& m, WaveformState& st, ViewKey key) {
    ViewState& v = m.view;
    // A page measured in scroll units: for example, 800 visible samples at a step of 4 scroll 200
    // units.
    const auto visibleUnits = static_cast<std::int64_t>(st.visibleSamples / st.scrollStep);
    ViewUpdate u;
    switch (key) {
        // Holding a modifier switches the edit mode and status text; onKeyUp returns the view to
        // normal mode.
        case ViewKey::Shift:
            st.editMode = kEditSelect;
            m.platform.setStatus(kStatusSelectBlock);
            u.handled = true;
            u.pointer = PointerShape::Select;
            return u;
        case ViewKey::Control:
            st.editMode = kEditDraw;
            m.platform.setStatus(kStatusEditData);
            u.handled = true;
            u.pointer = PointerShape::Cross;
            return u;
        case ViewKey::PageUp: return scrollBy(st, v, -visibleUnits);
        case ViewKey::PageDown: return scrollBy(st, v, visibleUnits);
        case ViewKey::Home: return fromScroll(scrollTo(st, v, 0));
        case ViewKey::End: return fromScroll(scrollTo(st, v, st.scrollMax));
        // Left and Right move two scroll units, Up and Down one.
        case ViewKey::Left: return scrollBy(st, v, -2);
        case ViewKey::Right: return scrollBy(st, v, 2);
        case ViewKey::Up: return scrollBy(st, v, -1);
        case ViewKey::Down: return scrollBy(st, v, 1);
        case ViewKey::Insert: return insertSample(m, st);
        case ViewKey::T: return pulseTool(m, st, PulseTool::Pulse);
        case ViewKey::P: return pulseTool(m, st, PulseTool::Period);
        case ViewKey::F: return pulseTool(m, st, PulseTool::Frequency);
        case ViewKey::R: {
            u = editRemark(m, st, sampleAt(v, m.zoom(), st.pointerX));
            // Counted as handled even when remarks are hidden and editRemark returns an empty
            // update.
            u.handled = true;
            return u;
        }
        case ViewKey::NumPlus: return zoomStep(m, st, true);
        case ViewKey::NumMinus: return zoomStep(m, st, false);
        // A and Zero only act with Ctrl, through handleKey; here they fall through as unhandled.
        case ViewKey::A:
        case ViewKey::Zero:
        case ViewKey::Other: return u;
    }
    return u;
}

void aboutToEdit(WaveformState& st) {
    // Runs before any sample changes, so the owner of the hook can capture the record for Undo.
    if (st.beforeEdit) st.beforeEdit();
}

// The channel's samples in the selection, or in the whole record without one.
void channelRange(const WaveformModel& m, std::uint32_t& from, std::uint32_t& to) {
    const ViewState& v = m.view;
    // The range is half-open, so `to` is excluded. Both ends are clamped to the record length, so
    // a selection from 10 to 20 edits samples 10 to 19.
    const std::uint32_t end = m.buffer.recordLength();
    from = 0;
    to = end;
    if (v.selShown && v.selStart >= 0 && v.selEnd >= 0) {
        from = std::min(static_cast<std::uint32_t>(v.selStart), end);
        to = std::min(static_cast<std::uint32_t>(v.selEnd), end);
    }
}

ViewUpdate channelEdit(WaveformModel& m, WaveformState& st, std::uint32_t id) {
    ViewUpdate u;
    // contextChannel is the row plus one, with 0 meaning none (see contextMenuRequest). A value of
    // 0, or one past the used channels, does nothing.
    if (st.contextChannel == 0 || st.contextChannel > usedChannelCount(m.options)) return u;
    if (!m.buffer.hasStorage()) return u;
    const unsigned ch = st.contextChannel - 1;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    channelRange(m, from, to);
    // The mask for the 0-based channel: channel 3 gives 0x08. The loop changes samples only for
    // the three fill and invert ids.
    const auto bit = static_cast<std::uint8_t>(1u << ch);
    aboutToEdit(st);
    std::uint8_t* samples = m.buffer.writableSamples();
    for (std::uint32_t p = from; p < to; ++p) {
        std::uint8_t& s = samples[p];
        if (id == kMenuFill0) s = static_cast<std::uint8_t>(s & ~bit);
        if (id == kMenuFill1) s = static_cast<std::uint8_t>(s | bit);
        if (id == kMenuInvert) s = static_cast<std::uint8_t>(s ^ bit);
    }
    u.repaint = true;
    u.edited = true;
    u.panelUpdate = true;
    return u;
}

}  // namespace

ViewUpdate& ViewUpdate::operator|=(const ViewUpdate& o) {
    // Flags are ORed. Pointer and confinement are replaced only when the other update carries one.
    // A command replaces this one together with its channel and position, so the later command
    // wins.
    handled |= o.handled;
    repaint |= o.repaint;
    edited |= o.edited;
    panelUpdate |= o.panelUpdate;
    showCursor |= o.showCursor;
    scrollBarMoved |= o.scrollBarMoved;
    layoutChanged |= o.layoutChanged;
    takeFocus |= o.takeFocus;
    if (o.pointer) pointer = o.pointer;
    if (o.confine) confine = o.confine;
    if (o.command != ViewCommand::None) {
        command = o.command;
        channel = o.channel;
        position = o.position;
    }
    return *this;
}

std::string dataBitsStatus(const ViewOptions& options, const SampleBuffer& buffer,
                           std::uint32_t pos) {
    // The sample at pos, shown as bits for the channels in use.
    return "Data:  " + bitsText(sampleOrLast(buffer, pos), usedChannelCount(options));
}

// ---------------------------------------------------------------------------------------------
// Keys

ViewUpdate handleKey(WaveformModel& m, WaveformState& st, ViewKey key, KeyModifiers mods) {
    // With Ctrl held, only A (select all) and 0 (fit the record) act. Any other Ctrl combination
    // returns an unhandled update.
    if (mods.ctrl) {
        if (key == ViewKey::A) return selectAll(m, st);
        if (key == ViewKey::Zero) return fitRecord(m, st);
        return {};
    }
    return keyAction(m, st, key);
}

ViewUpdate onKeyDown(WaveformModel& m, WaveformState& st, ViewKey key, KeyModifiers) {
    // Modifiers are ignored here, so Ctrl+A reaches keyAction only as plain A, which does nothing.
    return keyAction(m, st, key);
}

ViewUpdate onKeyUp(WaveformModel& m, WaveformState& st, ViewKey key, KeyModifiers) {
    ViewUpdate u;
    // Releasing Control while the button is still down keeps the pointer confined to the whole
    // plot, in place of a pen stroke's row. With the button up, the confinement is lifted.
    if (key == ViewKey::Shift || key == ViewKey::Control) {
        st.editMode = kEditNormal;
        u.handled = true;
        u.pointer = PointerShape::Arrow;
        if (key == ViewKey::Control) {
            u.confine = st.buttonDown ? plotConfinement(st) : Confinement{};
        }
    }
    // Outside draw mode the stroke state is dropped, so a later stroke does not join the old
    // point. Releasing some other key in draw mode keeps it.
    if (st.editMode != kEditDraw) {
        st.lastDrawX = st.lastDrawY = -1;
        st.drawing = false;
    }
    (void)m;
    return u;
}

// ---------------------------------------------------------------------------------------------
// Wheel and zoom commands

ViewUpdate onWheel(WaveformModel& m, WaveformState& st, int deltaX, int deltaY, int x,
                   KeyModifiers mods) {
    ViewUpdate u;
    u.handled = true;
    // Shift turns the vertical wheel into a horizontal one; some desktops already did.
    const int scroll = mods.shift ? (deltaX != 0 ? deltaX : deltaY) : deltaX;
    // Horizontal scrolling takes precedence; the wheel zooms only when there is nothing to scroll.
    if (scroll != 0) {
        u |= fromScroll(wheelScroll(st, m.view, scroll));
        return u;
    }
    // The zoom flags are added only when wheelZoom reports a change; the wheel counts as handled
    // either way.
    if (deltaY != 0 && wheelZoom(st, m, deltaY, x)) u |= zoomed();
    return u;
}

ViewUpdate zoomTo(WaveformModel& m, WaveformState& st, std::uint32_t zoom) {
    zoomAt(st, m, zoom, zoomAnchor(st, m));
    return zoomed();
}

ViewUpdate fitRecord(WaveformModel& m, WaveformState& st) {
    zoomToFit(st, m);
    return zoomed();
}

ViewUpdate viewSelection(WaveformModel& m, WaveformState& st) {
    // An empty, unhandled update when zoomToSelection declines, e.g. when it finds no selection to
    // fit.
    if (!zoomToSelection(st, m)) return {};
    return zoomed();
}

// ---------------------------------------------------------------------------------------------
// Mouse

PointerShape pointerShape(const WaveformState& st) {
    switch (st.editMode) {
        case kEditSelect: return PointerShape::Select;
        case kEditDraw: return PointerShape::Cross;
        default: return PointerShape::Arrow;
    }
}

// Pointer position and buttonDown are recorded first; pointerMove relies on both during the drag.
ViewUpdate leftButtonDown(WaveformModel& m, WaveformState& st, int x, int y, KeyModifiers mods) {
    ViewUpdate u;
    ViewState& v = m.view;
    st.pointerX = x;
    st.pointerY = y;
    st.buttonDown = true;
    u.takeFocus = true;
    // A row's bottom edge in the names column: drag its height.
    const int grip = rowGripAt(st, m.options, x, y);
    // The starting y and height are kept so resizeRowTo measures from the press, not from the last
    // move.
    if (grip >= 0) {
        st.resizingRow = grip;
        st.resizeFromY = y;
        st.resizeFromHeight = rowHeight(st, grip);
        u.pointer = PointerShape::ResizeRow;
        return u;
    }
    const int row = channelRowAt(st, m.options, y);
    if (x >= kPlotLeft) {
        // Any press in the plot confines the pointer there until leftButtonUp.
        u.confine = plotConfinement(st);
        const std::uint32_t s = sampleAt(v, m.zoom(), x);
        std::uint32_t limit = 0;
        // The pen sets the cursor directly, clamped to the last buffer slot, so drawing may reach
        // past the record's end. Every other press goes through setCursor.
        if (st.editMode == kEditDraw && row >= 0 && drawLimit(m.buffer, limit)) {
            v.cursorPos = std::min(s, limit);
            // A drawing starts where the button went down, not at the first move.
            st.lastDrawX = x;
            st.lastDrawY = y;
        } else {
            setCursor(m, s);
        }
        // Shift keeps anchorEnd and sets the anchor at the cursor, hiding the selection until a
        // drag shows it. A plain press clears the selection and both anchors.
        if (mods.shift) {
            st.anchor = static_cast<std::int32_t>(v.cursorPos);
            v.selShown = 0;
        } else {
            v.selStart = v.selEnd = -1;
            st.anchor = st.anchorEnd = -1;
            v.selShown = 0;
            if (m.options.showDataBits())
                m.platform.setStatus(dataBitsStatus(m.options, m.buffer, v.cursorPos));
        }
        showTrack(st, x);
        u.repaint = true;
        u.panelUpdate = true;
        return u;
    }
    // In the names column only presses on a channel row do anything.
    if (row < 0) return u;
    if (x >= kChannelDialogLeft && x < kChannelDialogRight) {
        u.command = ViewCommand::OpenChannelDialog;
        u.channel = static_cast<std::uint32_t>(row);
    } else if (x <= kMarkToggleRight) {
        ChannelDescriptor& c = m.channels[static_cast<std::size_t>(row)];
        if (st.editMode == kEditDraw)
            c.enabled = c.enabled ? 0 : 1;
        else
            c.viewMark = c.enabled ? (c.viewMark ? 0 : 1) : 0;
        u.repaint = true;
    }
    return u;
}

ViewUpdate leftDoubleClick(WaveformModel& m, WaveformState& st, int x, int y) {
    ViewUpdate u;
    st.pointerX = x;
    st.pointerY = y;
    // On a row's edge: the row shares the height again.
    const int grip = rowGripAt(st, m.options, x, y);
    if (grip >= 0) {
        st.rowHeights[static_cast<std::size_t>(grip)] = 0;
        layoutRows(st, m.options);
        u.repaint = true;
        return u;
    }
    const int row = channelRowAt(st, m.options, y);
    // Unlike the single click, the area stretches from just past the dialog column up to the plot.
    if (row >= 0 && x > kChannelDialogLeft && x < kPlotLeft) {
        u.command = ViewCommand::OpenChannelDialog;
        u.channel = static_cast<std::uint32_t>(row);
    }
    return u;
}

ViewUpdate leftButtonUp(WaveformModel& m, WaveformState& st, int x, int y) {
    ViewUpdate u;
    st.pointerX = x;
    st.pointerY = y;
    st.buttonDown = false;
    // The confinement is lifted on every release. A finished row resize returns early, leaving the
    // track and stroke state untouched.
    u.confine = Confinement{};
    if (st.resizingRow >= 0) {
        st.resizingRow = -1;
        return u;
    }
    if (st.trackShown) u.repaint = true;
    hideTrack(st);
    // Clearing strokeEdited makes the next stroke call the Undo hook again.
    st.lastDrawX = st.lastDrawY = -1;
    st.drawing = false;
    st.strokeEdited = false;
    // In select or draw mode the mode's status text stays.
    if (st.editMode == kEditNormal) m.platform.setStatus("");
    return u;
}

namespace {

void hideTrackLine(WaveformState& st, ViewUpdate& u) {
    // Repaints only when a tracking line was actually on screen.
    if (st.trackShown) u.repaint = true;
    hideTrack(st);
}

// The drag of a row's edge: the row takes the height the pointer gives it.
ViewUpdate resizeRowTo(WaveformModel& m, WaveformState& st, int y) {
    ViewUpdate u;
    const auto r = static_cast<std::size_t>(st.resizingRow);
    // Measured from the press: a height of 40 pressed at y 100 and moved to y 130 gives 70,
    // clamped to the allowed range.
    st.rowHeights[r] =
        std::clamp(st.resizeFromHeight + y - st.resizeFromY, kMinRowHeight, kMaxRowHeight);
    layoutRows(st, m.options);
    u.repaint = true;
    return u;
}

// A drag outside the plot, on its first column while scrolled, or at its right edge: only the
// tracking line (and on the first column the cursor) follows. Whether x was such a place.
bool dragOffThePlot(WaveformModel& m, WaveformState& st, int x, ViewUpdate& u) {
    if (x < kPlotLeft) {
        hideTrackLine(st, u);
        return true;
    }
    // Dragging onto the first column while scrolled moves the cursor to the view's start.
    if (x == kPlotLeft && st.scrollPos > 0) {
        setCursor(m, m.view.viewStart);
        u.panelUpdate = true;
        hideTrackLine(st, u);
        return true;
    }
    // The right edge is the last five pixels of the client area.
    if (x >= st.clientWidth - 5) {
        // No automatic scrolling at the edge; the line shows only once nothing lies beyond.
        if (st.scrollPos < st.scrollMax) {
            hideTrackLine(st, u);
        } else {
            showTrack(st, x);
            u.repaint = true;
        }
        return true;
    }
    return false;
}

// The pen dragged over a channel's row: the samples from the last point to this one (at most
// `limit`) take the level of the half of the row the pointer is in, the upper half high.
void drawStroke(WaveformModel& m, WaveformState& st, int row, int x, int y, std::uint32_t s,
                std::uint32_t limit, ViewUpdate& u) {
    ViewState& v = m.view;
    // The cursor follows the pen, never beyond the last buffer slot.
    v.cursorPos = std::min(s, limit);
    // The first move of a stroke confines the pointer to its row.
    if (!st.drawing) {
        st.drawing = true;
        u.confine = rowConfinement(st, row);
    }
    // A move to the same pixel adds nothing.
    if (x == st.lastDrawX && y == st.lastDrawY) return;
    const auto ch = static_cast<unsigned>(row);
    // For a row 40 pixels high, offsets 0 to 20 draw 1 and lower offsets draw 0.
    const int level = y - kImageTop - rowTop(st, row) <= rowHeight(st, row) / 2 ? 1 : 0;
    // Without a previous point (lastDrawX is -1), the stroke starts at the cursor itself.
    const std::uint32_t from =
        st.lastDrawX >= 0 ? std::min(sampleAt(v, m.zoom(), st.lastDrawX), limit) : v.cursorPos;
    // The whole span between the two points is filled, inclusive, so a fast move from sample 100
    // to 140 leaves no gaps.
    const std::uint32_t lo = std::min(from, v.cursorPos);
    const std::uint32_t hi = std::max(from, v.cursorPos);
    if (!st.strokeEdited) {
        st.strokeEdited = true;  // one stroke is one step of Undo
        aboutToEdit(st);
    }
    for (std::uint32_t p = lo; p <= hi; ++p) m.buffer.setBit(p, ch, level);
    // The drawn samples belong to the record, which still ends inside the buffer.
    if (hi >= m.buffer.recordLength()) m.buffer.setRecordLength(hi + 1);
    st.lastDrawX = x;
    st.lastDrawY = y;
    u.repaint = true;
    u.edited = true;
}

// A drag without the pen: the cursor follows; in Select mode the selection runs from where the
// drag began to the cursor.
void dragCursor(WaveformModel& m, WaveformState& st, std::uint32_t s, ViewUpdate& u) {
    ViewState& v = m.view;
    // The cursor moves in every mode; only select mode extends the selection.
    setCursor(m, s);
    if (st.editMode != kEditSelect) return;
    // An anchor of -1 means the drag began without one, so the first move sets it.
    if (st.anchor == -1) {
        st.anchor = static_cast<std::int32_t>(v.cursorPos);
        v.selShown = 0;
    }
    st.anchorEnd = static_cast<std::int32_t>(v.cursorPos);
    const std::int64_t lo = std::min(st.anchor, st.anchorEnd);
    // Only the upper end is capped, at st.extent.
    const std::int64_t hi = std::min<std::int64_t>(std::max(st.anchor, st.anchorEnd), st.extent);
    setSelection(m, lo, hi);
    u.repaint = true;
}

}  // namespace

ViewUpdate pointerMove(WaveformModel& m, WaveformState& st, int x, int y) {
    st.pointerX = x;
    st.pointerY = y;
    // While resizing a row, moves only change that row's height.
    if (st.resizingRow >= 0 && st.buttonDown) return resizeRowTo(m, st, y);
    ViewUpdate u;
    if (!st.buttonDown) {
        // The pointer tells where a row's edge can be dragged.
        const bool over = rowGripAt(st, m.options, x, y) >= 0;
        // The pointer shape is sent only when the pointer crosses onto or off a grip.
        if (over != st.overGrip) {
            st.overGrip = over;
            u.pointer = over ? PointerShape::ResizeRow : pointerShape(st);
        }
    }
    const int row = channelRowAt(st, m.options, y);
    if (row < 0) {
        hideTrackLine(st, u);
        return u;
    }
    // Without the button, only hover feedback is given. Drags to the names column or the plot's
    // edges are handled by dragOffThePlot.
    if (!st.buttonDown || dragOffThePlot(m, st, x, u)) return u;

    const std::uint32_t s = sampleAt(m.view, m.zoom(), x);
    std::uint32_t limit = 0;
    // The pen acts only over an enabled channel in a buffer with storage. In draw mode over a
    // disabled channel, the drag moves the cursor instead.
    if (st.editMode == kEditDraw && m.channels[static_cast<unsigned>(row)].enabled &&
        drawLimit(m.buffer, limit))
        drawStroke(m, st, row, x, y, s, limit, u);
    else
        dragCursor(m, st, s, u);
    showTrack(st, x);
    u.repaint = true;
    u.panelUpdate = true;
    // The data bits for the cursor are shown only in normal mode.
    if (st.editMode == kEditNormal && m.options.showDataBits())
        m.platform.setStatus(dataBitsStatus(m.options, m.buffer, m.view.cursorPos));
    return u;
}

// ---------------------------------------------------------------------------------------------
// Context menu

std::vector<ContextMenuItem> contextMenuItems(const ViewOptions& options) {
    std::vector<ContextMenuItem> items = {
        {kMenuFill0, "Fill 0", true}, {kMenuFill1, "Fill 1", true}, {kMenuInvert, "Invert", true}};
    if (options.activeMode() == kModeLogic) {
        // Both need a second channel, which nothing lets the user name yet.
        items.push_back({kMenuCopyTo, "Copy To", false});
        items.push_back({kMenuSwap, "Swap", false});
    }
    items.push_back({0, "", true});
    items.push_back({kMenuBegin, "Begin", true});
    items.push_back({kMenuEnd, "End", true});
    // The Remark item is offered only when remarks are shown.
    if (options.showRemarks()) items.push_back({kMenuRemark, "Remark", true});
    return items;
}

std::vector<ContextMenuItem> contextMenuRequest(WaveformModel& m, WaveformState& st, int x, int y) {
    const int row = channelRowAt(st, m.options, y);
    // A press on the plot's left edge or off any row clears contextChannel, so a stale channel
    // cannot be edited.
    if (x <= kPlotLeft || row < 0) {
        st.contextChannel = 0;
        return {};
    }
    st.contextX = x;
    st.contextY = y;
    // Stored as the row plus one, so 0 stays free to mean no channel. contextX is later read by
    // Begin, End and Remark.
    st.contextChannel = static_cast<std::uint32_t>(row) + 1;
    return contextMenuItems(m.options);
}

ViewUpdate contextMenuCommand(WaveformModel& m, WaveformState& st, std::uint32_t id) {
    // Copy To and Swap fall to default and return an empty update.
    switch (id) {
        case kMenuBegin: return markBegin(m, st);
        case kMenuEnd: return markEnd(m, st);
        case kMenuRemark: return editRemark(m, st, sampleAt(m.view, m.zoom(), st.contextX));
        case kMenuFill0:
        case kMenuFill1:
        case kMenuInvert: return channelEdit(m, st, id);
        default: return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Operations

ViewUpdate markBegin(WaveformModel& m, WaveformState& st) {
    ViewState& v = m.view;
    const std::uint32_t limit = markLimit(m.buffer);
    // For example, with a limit of 999 and no end, a click on sample 300 selects 300 to 999. If
    // the end was already 200, the swap gives 200 to 300.
    const auto p = static_cast<std::int32_t>(std::min(sampleAt(v, m.zoom(), st.contextX), limit));
    v.selStart = p;
    // A click on the limit itself sets no end.
    if (v.selEnd < 0 && static_cast<std::uint32_t>(p) < limit)
        v.selEnd = static_cast<std::int32_t>(limit);
    if (v.selEnd >= 0 && v.selEnd < p) std::swap(v.selStart, v.selEnd);
    v.selEnd = std::min(v.selEnd, static_cast<std::int32_t>(limit));
    v.selShown = 1;
    ViewUpdate u;
    u.repaint = true;
    u.panelUpdate = true;
    return u;
}

ViewUpdate markEnd(WaveformModel& m, WaveformState& st) {
    ViewState& v = m.view;
    const std::uint32_t limit = markLimit(m.buffer);
    const auto p = static_cast<std::int32_t>(std::min(sampleAt(v, m.zoom(), st.contextX), limit));
    v.selEnd = p;
    // The existing start is clamped and swapped with p if it lies beyond p.
    if (v.selStart >= 0) {
        v.selStart = std::min(v.selStart, static_cast<std::int32_t>(limit));
        v.selShown = 1;
        if (p < v.selStart) std::swap(v.selStart, v.selEnd);
    } else if (p > 0) {
        v.selStart = 0;
        v.selShown = 1;
    }
    ViewUpdate u;
    u.repaint = true;
    u.panelUpdate = true;
    return u;
}

ViewUpdate editRemark(WaveformModel& m, WaveformState&, std::uint32_t p) {
    ViewUpdate u;
    if (!m.options.showRemarks()) return u;
    u.command = ViewCommand::EditRemark;
    // Only a command is returned; the caller opens the dialog and then calls afterRemarkDialog.
    u.position = m.buffer.remarkStart(std::min(p, m.buffer.capacity()));
    return u;
}

ViewUpdate afterRemarkDialog(WaveformModel& m, WaveformState& st) {
    // viewStart is clamped to maxStart before the scroll bar is synchronised.
    m.view.viewStart = std::min(m.view.viewStart, m.view.maxStart);
    ViewUpdate u = fromScroll(syncScroll(st, m.view));
    u.handled = false;
    u.repaint = true;
    u.edited = true;
    u.panelUpdate = true;
    return u;
}

ViewUpdate insertSample(WaveformModel& m, WaveformState& st) {
    ViewUpdate u;
    u.handled = true;
    SampleBuffer& buf = m.buffer;
    // b is held in 64 bits, so the b + 1 tests cannot wrap.
    const std::uint64_t b = buf.lastChange();
    // Room means a free position after the last change, in the buffer and within its setting.
    if (!buf.hasStorage() || b + 1 >= m.options.bufferSize() || b + 1 >= buf.capacity()) {
        m.platform.messageBox(kNoRoomText, kAppCaption, MsgButtons::Ok, MsgIcon::None);
        return u;
    }
    aboutToEdit(st);
    const std::uint32_t c = m.view.cursorPos;
    // With the cursor at 10 and b at 50, the call covers 40 samples starting at 10. With the
    // cursor at or past b, nothing moves.
    if (c < b) buf.copyWithin(c + 1, c, static_cast<std::uint32_t>(b - c));
    // The record grows by one sample, and relayout then adapts the scroll range to it.
    buf.setRecordLength(buf.recordLength() + 1);
    buf.setMark(c + 1, 0);
    relayout(st, m);
    u.repaint = true;
    u.edited = true;
    u.panelUpdate = true;
    u.layoutChanged = true;
    u.scrollBarMoved = true;
    return u;
}

ViewUpdate pulseTool(WaveformModel& m, WaveformState& st, PulseTool tool) {
    ViewUpdate u;
    u.handled = true;
    const int row = channelRowAt(st, m.options, st.pointerY);
    // The tools need focus and a pointer over a channel row in the plot. An empty record, where
    // limit is 0, does nothing.
    if (!st.hasFocus || row < 0 || st.pointerX < kPlotLeft) return u;
    const std::uint32_t limit = markLimit(m.buffer);
    if (limit == 0) return u;
    const auto ch = static_cast<unsigned>(row);
    const SampleBuffer& buf = m.buffer;
    ViewState& v = m.view;

    if (tool == PulseTool::Frequency) {
        std::uint32_t a = 0;
        // The range defaults to 0 through the last change, or the shown selection, capped at the
        // limit.
        std::uint32_t b = std::min(buf.lastChange(), limit);
        if (v.selShown && v.selStart >= 0 && v.selEnd >= 0) {
            a = std::min(static_cast<std::uint32_t>(v.selStart), limit);
            b = std::min(static_cast<std::uint32_t>(v.selEnd), limit);
        }
        const int va = levelAt(buf, a, ch);
        while (a < b && levelAt(buf, a, ch) == va) ++a;
        const int vb = levelAt(buf, b, ch);
        while (b > a && levelAt(buf, b - 1, ch) == vb) --b;
        std::uint32_t edges = 0;
        if (a <= b) {
            // The first change is the one at a.
            for (std::uint32_t p = a + 1; p <= b; ++p)
                if (levelAt(buf, p, ch) != levelAt(buf, p - 1, ch)) ++edges;
        }
        setSelection(m, a, b);
        if (edges > 0 && b > a) {
            // Two edges make one period, hence the 0.5. A rate of 1000 Hz with 2 edges over 4
            // samples gives 250 Hz.
            const auto hz = static_cast<float>(static_cast<double>(m.options.sampleRate()) * edges *
                                               0.5 / (b - a));
            m.platform.setStatus(formatText("Channel %u, Edges %u, Freqency %.2f Hz", ch + 1, edges,
                                            static_cast<double>(hz)));
        } else {
            m.platform.setStatus(formatText("Channel %u - No pulses", ch + 1));
        }
    } else {
        // Clamped to limit - 1, which is at least 0 because of the earlier return.
        const std::uint32_t i = std::min(sampleAt(v, m.zoom(), st.pointerX), limit - 1);
        const int level = levelAt(buf, i, ch);
        std::uint32_t s = i;
        while (s > 0 && levelAt(buf, s - 1, ch) == level) --s;
        std::uint32_t e = i;
        while (e < limit && levelAt(buf, e, ch) == level) ++e;
        // Period extends over the following opposite run too, so the example gives 0 to 5.
        if (tool == PulseTool::Period)
            while (e < limit && levelAt(buf, e, ch) != level) ++e;
        setSelection(m, s, e);
        m.platform.setStatus(formatText("Select pulse on channel %u", ch + 1));
    }
    u.panelUpdate = true;
    u.repaint = true;
    return u;
}

}  // namespace zf
