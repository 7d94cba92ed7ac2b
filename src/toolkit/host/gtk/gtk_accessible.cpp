/*
 * Exposes the skin's drawn controls to screen readers through ATK, as one accessible object per
 * control, or per combo-list item, that the drawing area hands out as its children. The tree
 * attached to the area (an AccessibleTree) creates objects lazily in ObjectFor and caches them by
 * (control, item) pair. It answers child queries by walking visible, on-screen controls and
 * flattening layouts that have no kind of their own. Each object resolves its control through Live
 * on every query, so it turns harmless once the control leaves its window. Changed schedules a
 * low-priority Sync, which diffs a snapshot of names, states, values, text and children against
 * the last one and emits the matching ATK signals. Sync also marks objects of vanished controls
 * defunct.
 */
#include "toolkit/host/gtk/gtk_accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "toolkit/controls/button.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/combo.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/edit.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/web_view_slot.h"
#include "toolkit/skin/rich_text.h"
#include "toolkit/window/window_base.h"
#include "xml/utf.h"

namespace SkinUI {

namespace {

// Key under which the area widget carries its AccessibleTree; NewArea sets it and Of reads it
// back.
constexpr const char* kTreeKey = "nuv-accessible-tree";

// ======== What a control is to a screen reader.

enum class Kind { None, Panel, Label, Button, Link, CheckBox, Combo, Item, Entry, Progress };

// True when the control answers the named interface; KindOf and IsMultiLine classify controls by
// this rather than by C++ type.
bool IsKind(Control& c, const char16_t* name) {
  return c.GetInterface(name) != nullptr;
}

// A button that draws only its text reads as a link (the agreement links, "get help").
bool LooksLikeLink(Control& c) {
  // A link needs all four: text, no background image, a background colour whose top byte is zero,
  // and no state images. A text button with any drawn background stays a push button.
  auto* button = static_cast<Button*>(c.GetInterface(u"Button"));
  return button && !c.GetText().empty() && c.GetBkImage().empty() &&
         (c.GetBkColor() >> 24) == 0 && !button->HasStateImages();
}

// Rich text is reduced to its plain characters so markup never reaches a name; otherwise the raw
// text is returned.
std::u16string PlainText(const Control& c) {
  return c.IsRichText() ? ParseRichText(c.GetText()).text : c.GetText();
}

bool IsMultiLine(Control& c) {
  return IsKind(c, u"RichEdit");
}

// Order matters: the first interface that matches wins, so a control answering both "Combo" and
// "Button" is a combo. Containers count only when they carry a tooltip. Other controls count only
// with text or a tooltip. Kind::None makes CollectChildren skip the control and lift its children.
Kind KindOf(Control& c) {
  if (dynamic_cast<WebViewSlot*>(&c)) return Kind::None;  // the web view speaks for itself
  if (IsKind(c, u"Combo")) return Kind::Combo;
  if (IsKind(c, u"CheckBox")) return Kind::CheckBox;
  if (IsKind(c, u"Progress")) return Kind::Progress;
  if (IsKind(c, u"Edit")) return Kind::Entry;
  if (IsKind(c, u"Button")) return LooksLikeLink(c) ? Kind::Link : Kind::Button;
  if (dynamic_cast<Container*>(&c)) return c.GetToolTip().empty() ? Kind::None : Kind::Panel;
  return PlainText(c).empty() && c.GetToolTip().empty() ? Kind::None : Kind::Label;
}

// Entries split by IsMultiLine, so a RichEdit reads as text and any other edit as a one-line
// entry. Item is only reached through ObjectFor with item >= 0, never through KindOf.
AtkRole RoleOf(Kind kind, Control& c) {
  switch (kind) {
    case Kind::Panel: return ATK_ROLE_PANEL;
    case Kind::Label: return ATK_ROLE_LABEL;
    case Kind::Button: return ATK_ROLE_PUSH_BUTTON;
    case Kind::Link: return ATK_ROLE_LINK;
    case Kind::CheckBox: return ATK_ROLE_CHECK_BOX;
    case Kind::Combo: return ATK_ROLE_COMBO_BOX;
    case Kind::Item: return ATK_ROLE_MENU_ITEM;
    case Kind::Entry:
      return IsMultiLine(c) ? ATK_ROLE_TEXT : ATK_ROLE_ENTRY;
    case Kind::Progress: return ATK_ROLE_PROGRESS_BAR;
    case Kind::None: break;
  }
  return ATK_ROLE_UNKNOWN;
}

// The name: the text of what it shows, or its tooltip (an edit's and a progress bar's text is
// their value, an icon button has no text).
std::string NameOf(Kind kind, Control& c, int item) {
  // For an item, c is always the combo that owns the list, so the cast holds and item indexes its
  // entries.
  if (kind == Kind::Item) return WideToUtf8(static_cast<Combo&>(c).GetItemText(item));
  // These kinds show their value, not a label, so only the tooltip names them. An entry without
  // one falls back to its placeholder, and the others get an empty name.
  if (kind == Kind::Entry || kind == Kind::Progress || kind == Kind::Panel || kind == Kind::Combo) {
    if (!c.GetToolTip().empty()) return WideToUtf8(c.GetToolTip());
    if (kind == Kind::Entry) return WideToUtf8(static_cast<Edit&>(c).GetPlaceholder());
    return {};
  }
  const std::u16string text = PlainText(c);
  // Label-like kinds prefer what they show, e.g. an icon button with empty text and tooltip
  // "Close" is named "Close".
  return WideToUtf8(text.empty() ? c.GetToolTip() : text);
}

// ======== The GObject types.

struct NuvControl {
  // Must stay first so that a pointer to this struct and to its AtkObject are the same address,
  // which AsNuv and the ATK casts rely on.
  AtkObject parent;
  // Cleared by Detach and by the defunct sweep in Sync, after which LiveControl returns nullptr
  // for this object.
  AccessibleTree* tree;
  // Only compared by address in Live before it is used, so a freed control is never touched
  // through this field.
  Control* control;
  // -1 for the control itself.
  int item;  // >= 0: the item of a combo's list
  // Fixed at creation; ObjectFor returns the cached object even if the control's kind later
  // changes.
  Kind kind;
  // Owned here and freed in ControlFinalize or on the next ControlGetName call.
  gchar* name;  // the last name handed out
};
struct NuvControlClass {
  AtkObjectClass parent_class;
};

GType nuv_control_get_type();
GType nuv_action_control_get_type();
GType nuv_value_control_get_type();
GType nuv_text_control_get_type();

// A plain cast with no type check; callers either have an object of our type or go through
// LiveControl first.
NuvControl* AsNuv(gpointer object) {
  return reinterpret_cast<NuvControl*>(object);
}

// The control behind an object while it is still in its window; nullptr once gone, and for an
// object that is not one of ours (the area's own, GTK's).
Control* LiveControl(gpointer object) {
  // The type check matters because parents and siblings can be GTK's own accessibles, which have
  // no NuvControl layout.
  if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, nuv_control_get_type())) return nullptr;
  NuvControl* self = AsNuv(object);
  return self->tree ? self->tree->Live(self->control) : nullptr;
}

const gchar* ControlGetName(AtkObject* object) {
  NuvControl* self = AsNuv(object);
  Control* c = LiveControl(object);
  // The previous string is freed only here, so the pointer handed out stays valid until the next
  // name request or finalization.
  g_free(self->name);
  self->name = g_strdup(c ? NameOf(self->kind, *c, self->item).c_str() : "");
  return self->name;
}

gint ControlGetNChildren(AtkObject* object) {
  NuvControl* self = AsNuv(object);
  Control* c = LiveControl(object);
  // Counts the children by building the whole list each time, so counts follow the controls
  // without any cache.
  return c ? static_cast<gint>(self->tree->ChildrenOf(c, self->item).size()) : 0;
}

AtkObject* ControlRefChild(AtkObject* object, gint index) {
  NuvControl* self = AsNuv(object);
  Control* c = LiveControl(object);
  // A defunct object or a negative index yields nullptr rather than a reference.
  if (!c || index < 0) return nullptr;
  const std::vector<AtkObject*> children = self->tree->ChildrenOf(c, self->item);
  if (index >= static_cast<gint>(children.size())) return nullptr;
  // ATK's ref_child hands the caller its own reference; the tree keeps its own in objects_.
  return ATK_OBJECT(g_object_ref(children[index]));
}

gint ControlGetIndexInParent(AtkObject* object) {
  // Siblings are recomputed from the parent, because the cached order may be older than the
  // current layout.
  AtkObject* parent = atk_object_get_parent(object);
  NuvControl* self = AsNuv(object);
  if (!parent || !self->tree) return -1;
  std::vector<AtkObject*> siblings;
  // Under the area's root the siblings are the top-level list, which ChildrenOf builds when given
  // a null control.
  if (parent == self->tree->Root()) {
    siblings = self->tree->ChildrenOf(nullptr, -1);
  } else if (Control* pc = LiveControl(parent)) {
    siblings = self->tree->ChildrenOf(pc, AsNuv(parent)->item);
  }
  auto it = std::find(siblings.begin(), siblings.end(), object);
  // -1 when the object is no longer among its parent's children, e.g. after its control was
  // hidden.
  return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

AtkStateSet* ControlRefStateSet(AtkObject* object) {
  // The set is newly created and returned to the caller, who owns it.
  AtkStateSet* set = atk_state_set_new();
  NuvControl* self = AsNuv(object);
  Control* c = LiveControl(object);
  // A control no longer in its window reports only DEFUNCT, so no other state is read from a freed
  // control.
  if (!c) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  PaintManager* manager = c->GetManager();
  // Without a manager the client size is empty, so no control reports SHOWING.
  const Size client = manager ? manager->GetClientSize() : Size{};
  // Shown requires both being shown in the window and overlapping the client area, e.g. a control
  // at x 900 in an 800-wide window is not SHOWING.
  const bool shown = c->IsShownInWindow() &&
                     !c->GetPos().Intersect(Rect{0, 0, client.cx, client.cy}).IsEmpty();
  if (shown) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (c->IsEnabled()) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  switch (self->kind) {
    case Kind::CheckBox:
      atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
      // The kind was chosen by interface, so these casts assume the control really is the class
      // its interface named.
      if (static_cast<CheckBox*>(c)->IsChecked()) atk_state_set_add_state(set, ATK_STATE_CHECKED);
      break;
    case Kind::Combo:
      atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
      if (static_cast<Combo*>(c)->IsDropped()) atk_state_set_add_state(set, ATK_STATE_EXPANDED);
      break;
    case Kind::Item:
      atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
      // Selected when the combo's current selection is this item's index.
      if (static_cast<Combo*>(c)->GetCurSel() == self->item)
        atk_state_set_add_state(set, ATK_STATE_SELECTED);
      break;
    case Kind::Entry: {
      auto* edit = static_cast<Edit*>(c);
      // Editable requires both not read-only and enabled.
      if (!edit->IsReadOnly() && c->IsEnabled()) atk_state_set_add_state(set, ATK_STATE_EDITABLE);
      atk_state_set_add_state(set, IsMultiLine(*c) ? ATK_STATE_MULTI_LINE
                                                   : ATK_STATE_SINGLE_LINE);
      break;
    }
    case Kind::Progress:
      atk_state_set_add_state(set, ATK_STATE_HORIZONTAL);
      break;
    default:
      break;
  }
  // Items never report focus; only the combo itself can hold the keyboard focus.
  if (self->item < 0 && c->IsFocusable()) {
    atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    if (manager && manager->GetFocus() == c) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  }
  return set;
}

void ControlFinalize(GObject* object) {
  g_free(AsNuv(object)->name);
  // The subtypes share this finalizer: the base's parent is named, not looked up.
  G_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->finalize(object);
}

// ---- AtkComponent: where the control is.

Rect ClientRectOf(Control& c, int item) {
  // A control, or an item of a closed list, reports the control's own rectangle.
  if (item < 0) return c.GetPos();
  auto& combo = static_cast<Combo&>(c);
  if (!combo.IsDropped()) return c.GetPos();
  // The open list: items stacked from its top.
  Rect list = combo.DropRect();
  int top = list.top;
  for (int i = 0; i < combo.GetCount(); ++i) {
    // std::max guards the division; the loop itself does not run when the list is empty.
    const int height = list.Height() / std::max(1, combo.GetCount());
    if (i == item) return Rect::FromXYWH(list.left, top, list.Width(), height);
    top += height;
  }
  // An item index past the count falls back to the combo's own rectangle.
  return c.GetPos();
}

void ComponentGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                         AtkCoordType coords) {
  *x = *y = *width = *height = -1;
  NuvControl* self = AsNuv(component);
  Control* c = LiveControl(component);
  if (!c) return;
  // Positions are in the area's client coordinates; the branches below add the offset for the
  // coordinate space ATK asked for.
  Rect r = ClientRectOf(*c, self->item);
  int originX = 0, originY = 0;
  GtkWidget* area = self->tree->Area();
  // Screen coordinates add the area's window origin on screen.
  if (coords == ATK_XY_SCREEN) {
    if (GdkWindow* window = gtk_widget_get_window(area)) gdk_window_get_origin(window, &originX, &originY);
  } else if (coords == ATK_XY_WINDOW) {
    // Window coordinates add the area's offset within its toplevel widget.
    gtk_widget_translate_coordinates(area, gtk_widget_get_toplevel(area), 0, 0, &originX, &originY);
  } else if (Control* parent = LiveControl(atk_object_get_parent(ATK_OBJECT(component)))) {
    // ATK_XY_PARENT: from the parent object's corner (the root's is the area's).
    originX = -parent->GetPos().left;
    originY = -parent->GetPos().top;
  }
  *x = r.left + originX;
  *y = r.top + originY;
  *width = r.Width();
  *height = r.Height();
}

gboolean ComponentGrabFocus(AtkComponent* component) {
  Control* c = LiveControl(component);
  // Focus goes through the paint manager; non-focusable or manager-less controls refuse it.
  if (!c || !c->IsFocusable() || !c->GetManager()) return FALSE;
  c->GetManager()->SetFocus(c);
  return TRUE;
}

void ComponentInit(AtkComponentIface* iface) {
  iface->get_extents = ComponentGetExtents;
  iface->grab_focus = ComponentGrabFocus;
}

// ---- AtkAction: clicking, toggling, opening the list, picking an item.

const char* ActionName(Kind kind) {
  switch (kind) {
    case Kind::CheckBox: return "toggle";
    case Kind::Combo: return "press";
    default: return "click";
  }
}

struct PendingAction {
  // The reference keeps the object alive until RunAction runs, even if the tree has dropped it
  // meanwhile.
  AtkObject* object;  // referenced
};

// Runs on the main loop's next turn, as a press would: an action may open a modal box, and the
// bus must have its answer first.
gboolean RunAction(gpointer data) {
  auto* pending = static_cast<PendingAction*>(data);
  // self->tree may already be null if the tree detached before this idle ran.
  NuvControl* self = AsNuv(pending->object);
  // What the last action changed is told before this one changes more.
  if (self->tree) self->tree->Flush();
  // If the control is gone by the time this runs, the action does nothing, but the reference is
  // still released.
  if (Control* c = LiveControl(pending->object)) {
    if (self->kind == Kind::Item) {
      auto* combo = static_cast<Combo*>(c);
      // Picking an item selects it and closes the list; anything answering "Button" is activated
      // instead.
      combo->SelectItem(self->item, true);
      combo->SetDropped(false);
    } else if (auto* button = static_cast<Button*>(c->GetInterface(u"Button"))) {
      button->Activate();
    }
  }
  g_object_unref(pending->object);
  delete pending;
  // Runs once.
  return G_SOURCE_REMOVE;
}

gboolean ActionDo(AtkAction* action, gint index) {
  Control* c = LiveControl(action);
  // Only index 0 exists. Disabled or hidden controls refuse, and TRUE means only that the action
  // was queued.
  if (index != 0 || !c || !c->IsEnabled() || !c->IsShownInWindow()) return FALSE;
  // The action is deferred to an idle callback, and the allocation is freed by RunAction.
  g_idle_add(RunAction, new PendingAction{ATK_OBJECT(g_object_ref(action))});
  return TRUE;
}

// Each actionable kind has exactly one action.
gint ActionGetNActions(AtkAction*) {
  return 1;
}

const gchar* ActionGetName(AtkAction* action, gint index) {
  return index == 0 ? ActionName(AsNuv(action)->kind) : nullptr;
}

void ActionInit(AtkActionIface* iface) {
  iface->do_action = ActionDo;
  iface->get_n_actions = ActionGetNActions;
  iface->get_name = ActionGetName;
  // The localized name is the same fixed English action name.
  iface->get_localized_name = ActionGetName;
}

// ---- AtkValue: the progress bar.

Progress* ProgressOf(gpointer object) {
  Control* c = LiveControl(object);
  // nullptr both for a gone control and for one without the Progress interface.
  return c ? static_cast<Progress*>(c->GetInterface(u"Progress")) : nullptr;
}

void ValueGetValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  Progress* p = ProgressOf(value);
  if (current) *current = p ? p->GetValue() : 0;
  // The text is the value followed by a percent sign, e.g. 42 gives "42 %", whatever the range.
  if (text) *text = p ? g_strdup_printf("%d %%", p->GetValue()) : nullptr;
}

AtkRange* ValueGetRange(AtkValue* value) {
  Progress* p = ProgressOf(value);
  // A null range tells ATK there is none when the control is gone.
  return p ? atk_range_new(p->GetMinValue(), p->GetMaxValue(), nullptr) : nullptr;
}

gdouble ValueGetIncrement(AtkValue*) {
  return 1;
}

void SetDouble(GValue* out, double v) {
  // g_value_init requires a zeroed GValue; ATK's out-parameter may hold garbage.
  memset(out, 0, sizeof(*out));
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, v);
}

void ValueGetCurrent(AtkValue* value, GValue* out) {
  Progress* p = ProgressOf(value);
  SetDouble(out, p ? p->GetValue() : 0);
}

void ValueGetMinimum(AtkValue* value, GValue* out) {
  Progress* p = ProgressOf(value);
  SetDouble(out, p ? p->GetMinValue() : 0);
}

void ValueGetMaximum(AtkValue* value, GValue* out) {
  Progress* p = ProgressOf(value);
  // A gone progress bar reports a 0..100 range with value 0.
  SetDouble(out, p ? p->GetMaxValue() : 100);
}

void ValueInit(AtkValueIface* iface) {
  iface->get_value_and_text = ValueGetValueAndText;
  iface->get_range = ValueGetRange;
  iface->get_increment = ValueGetIncrement;
  iface->get_current_value = ValueGetCurrent;
  iface->get_minimum_value = ValueGetMinimum;
  iface->get_maximum_value = ValueGetMaximum;
}

// ---- AtkText: what an edit holds.

std::string EditText(gpointer object) {
  Control* c = LiveControl(object);
  // The whole text, converted to UTF-8; ATK offsets below count characters, not bytes.
  return c ? WideToUtf8(c->GetText()) : std::string();
}

gchar* TextGetText(AtkText* text, gint start, gint end) {
  const std::string utf8 = EditText(text);
  const glong length = g_utf8_strlen(utf8.c_str(), -1);
  // Clamping: a negative or too-large end means the end of the text, and start is pulled into
  // 0..end. E.g. "hello" with start 3 and end 10 gives "lo".
  if (end < 0 || end > length) end = static_cast<gint>(length);
  if (start < 0) start = 0;
  if (start > end) start = end;
  return g_utf8_substring(utf8.c_str(), start, end);
}

gint TextGetCharacterCount(AtkText* text) {
  return static_cast<gint>(g_utf8_strlen(EditText(text).c_str(), -1));
}

gint TextGetCaretOffset(AtkText* text) {
  // There is no caret tracking; the caret is reported at the end, e.g. 5 for "hello".
  return TextGetCharacterCount(text);
}

gunichar TextGetCharacterAtOffset(AtkText* text, gint offset) {
  const std::string utf8 = EditText(text);
  // Out-of-range offsets return 0.
  if (offset < 0 || offset >= g_utf8_strlen(utf8.c_str(), -1)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(utf8.c_str(), offset));
}

void TextInit(AtkTextIface* iface) {
  iface->get_text = TextGetText;
  iface->get_character_count = TextGetCharacterCount;
  iface->get_caret_offset = TextGetCaretOffset;
  iface->get_character_at_offset = TextGetCharacterAtOffset;
}

// The base type implements only AtkComponent; labels and panels use it directly.
G_DEFINE_TYPE_WITH_CODE(NuvControl, nuv_control, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit))

void nuv_control_class_init(NuvControlClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = ControlGetName;
  atk->get_n_children = ControlGetNChildren;
  atk->ref_child = ControlRefChild;
  atk->get_index_in_parent = ControlGetIndexInParent;
  atk->ref_state_set = ControlRefStateSet;
  // The subtypes set no finalizer of their own and inherit this one.
  G_OBJECT_CLASS(klass)->finalize = ControlFinalize;
}
void nuv_control_init(NuvControl*) {}

// The kinds with more to offer are subtypes, so that a label does not claim actions or a value.
#define NUV_CONTROL_SUBTYPE(TypeName, type_name, IFACE_TYPE, init)                  \
  struct TypeName {                                                                 \
    NuvControl parent;                                                              \
  };                                                                                \
  struct TypeName##Class {                                                          \
    NuvControlClass parent_class;                                                   \
  };                                                                                \
  G_DEFINE_TYPE_WITH_CODE(TypeName, type_name, nuv_control_get_type(),              \
                          G_IMPLEMENT_INTERFACE(IFACE_TYPE, init))                  \
  void type_name##_class_init(TypeName##Class*) {}                                  \
  void type_name##_init(TypeName*) {}

// Each subtype adds exactly one interface to the base type, with no state or methods of its own.
NUV_CONTROL_SUBTYPE(NuvActionControl, nuv_action_control, ATK_TYPE_ACTION, ActionInit)
NUV_CONTROL_SUBTYPE(NuvValueControl, nuv_value_control, ATK_TYPE_VALUE, ValueInit)
NUV_CONTROL_SUBTYPE(NuvTextControl, nuv_text_control, ATK_TYPE_TEXT, TextInit)

GType TypeFor(Kind kind) {
  switch (kind) {
    case Kind::Button:
    case Kind::Link:
    case Kind::CheckBox:
    case Kind::Combo:
    case Kind::Item:
      return nuv_action_control_get_type();
    case Kind::Progress:
      return nuv_value_control_get_type();
    case Kind::Entry:
      return nuv_text_control_get_type();
    default:
      return nuv_control_get_type();
  }
}

// ======== The drawing area and its accessible, the root of the controls' objects.

struct NuvSkinArea {
  GtkDrawingArea parent;
};
struct NuvSkinAreaClass {
  GtkDrawingAreaClass parent_class;
};
struct NuvAreaAccessible {
  GtkWidgetAccessible parent;
};
struct NuvAreaAccessibleClass {
  GtkWidgetAccessibleClass parent_class;
};

GType nuv_area_accessible_get_type();

AccessibleTree* TreeOfAccessible(AtkObject* object) {
  // The tree hangs off the widget, so a widgetless accessible has no children.
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  return widget ? AccessibleTree::Of(widget) : nullptr;
}

gint AreaGetNChildren(AtkObject* object) {
  AccessibleTree* tree = TreeOfAccessible(object);
  // Every child query through the area marks the tree as asked, which Changed checks before
  // scheduling any sync.
  if (tree) tree->Asked();
  return tree ? static_cast<gint>(tree->ChildrenOf(nullptr, -1).size()) : 0;
}

AtkObject* AreaRefChild(AtkObject* object, gint index) {
  AccessibleTree* tree = TreeOfAccessible(object);
  if (tree) tree->Asked();
  if (!tree || index < 0) return nullptr;
  // The null control asks for the top-level list: the root control, or its flattened children.
  const std::vector<AtkObject*> children = tree->ChildrenOf(nullptr, -1);
  if (index >= static_cast<gint>(children.size())) return nullptr;
  return ATK_OBJECT(g_object_ref(children[index]));
}

void AreaInitialize(AtkObject* object, gpointer data) {
  // The parent class's initialize runs first so GTK's widget setup is in place before the role and
  // root are set.
  ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE))->initialize(object, data);
  object->role = ATK_ROLE_PANEL;
  // The tree learns its root here, so Changed and Sync do nothing until GTK creates this
  // accessible.
  if (AccessibleTree* tree = AccessibleTree::Of(GTK_WIDGET(data))) tree->SetRoot(object);
}

G_DEFINE_TYPE(NuvAreaAccessible, nuv_area_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

void nuv_area_accessible_class_init(NuvAreaAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = AreaGetNChildren;
  atk->ref_child = AreaRefChild;
  atk->initialize = AreaInitialize;
}
void nuv_area_accessible_init(NuvAreaAccessible*) {}

G_DEFINE_TYPE(NuvSkinArea, nuv_skin_area, GTK_TYPE_DRAWING_AREA)

void nuv_skin_area_class_init(NuvSkinAreaClass* klass) {
  // Makes GTK build this area's accessible as our subclass, which is what puts the controls under
  // it.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), nuv_area_accessible_get_type());
}
void nuv_skin_area_init(NuvSkinArea*) {}

// The native children's holder: its objects are those of the children shown (a hidden web view is
// no more there for a screen reader than for the eye).
struct NuvFixed {
  GtkFixed parent;
};
struct NuvFixedClass {
  GtkFixedClass parent_class;
};
struct NuvFixedAccessible {
  GtkContainerAccessible parent;
};
struct NuvFixedAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};

// Visible children in container order; hidden ones are left out, so indices shift when one hides.
std::vector<GtkWidget*> ShownChildren(AtkObject* object) {
  std::vector<GtkWidget*> shown;
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  if (!widget) return shown;
  // The container returns a new list whose nodes are freed here; the widgets are not referenced.
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) shown.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return shown;
}

gint FixedGetNChildren(AtkObject* object) {
  return static_cast<gint>(ShownChildren(object).size());
}

AtkObject* FixedRefChild(AtkObject* object, gint index) {
  const std::vector<GtkWidget*> shown = ShownChildren(object);
  if (index < 0 || index >= static_cast<gint>(shown.size())) return nullptr;
  // Indices are taken against the shown children only; the caller gets its own reference.
  return ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(shown[index])));
}

G_DEFINE_TYPE(NuvFixedAccessible, nuv_fixed_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

void nuv_fixed_accessible_class_init(NuvFixedAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = FixedGetNChildren;
  atk->ref_child = FixedRefChild;
}
void nuv_fixed_accessible_init(NuvFixedAccessible*) {}

G_DEFINE_TYPE(NuvFixed, nuv_fixed, GTK_TYPE_FIXED)

void nuv_fixed_class_init(NuvFixedClass* klass) {
  // Native children placed in this container are reported only while visible.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), nuv_fixed_accessible_get_type());
}
void nuv_fixed_init(NuvFixed*) {}

// The states a change of which the bus is told.
constexpr AtkStateType kWatchedStates[] = {ATK_STATE_SHOWING,  ATK_STATE_ENABLED,
                                           ATK_STATE_SENSITIVE, ATK_STATE_CHECKED,
                                           ATK_STATE_EXPANDED, ATK_STATE_SELECTED,
                                           ATK_STATE_EDITABLE};

// Packs each watched state into the bit at its enum value so two snapshots can be compared per
// state.
uint64_t StateBits(AtkObject* object) {
  // The state set is referenced and released here.
  AtkStateSet* set = atk_object_ref_state_set(object);
  uint64_t bits = 0;
  for (AtkStateType state : kWatchedStates)
    if (atk_state_set_contains_state(set, state)) bits |= uint64_t{1} << state;
  g_object_unref(set);
  return bits;
}

// Depth-first, parent before children, over containers only.
void Walk(Control& c, const std::function<void(Control&)>& visit) {
  visit(c);
  if (auto* container = dynamic_cast<Container*>(&c))
    for (const auto& child : container->Children()) Walk(*child, visit);
}

}  // namespace

// ======== The tree.

GtkWidget* AccessibleTree::NewArea(WindowBase& window) {
  // The tree is owned by the widget: it is deleted when the widget is finalized, and its
  // destructor detaches every object.
  GtkWidget* area = GTK_WIDGET(g_object_new(nuv_skin_area_get_type(), nullptr));
  auto* tree = new AccessibleTree(window, area);
  g_object_set_data_full(G_OBJECT(area), kTreeKey, tree,
                         [](gpointer p) { delete static_cast<AccessibleTree*>(p); });
  return area;
}

GtkWidget* AccessibleTree::NewFixed() {
  return GTK_WIDGET(g_object_new(nuv_fixed_get_type(), nullptr));
}

// nullptr for a widget that NewArea did not create.
AccessibleTree* AccessibleTree::Of(GtkWidget* area) {
  return static_cast<AccessibleTree*>(g_object_get_data(G_OBJECT(area), kTreeKey));
}

AccessibleTree::AccessibleTree(WindowBase& window, GtkWidget* area)
    : window_(&window), area_(area) {}

AccessibleTree::~AccessibleTree() {
  Detach();
}

// Cancels any pending sync. It cuts every object loose, so later queries find no control,
// announces each as defunct and drops the tree's reference. Objects still held elsewhere stay
// valid but answer empty.
void AccessibleTree::Detach() {
  if (idle_) g_source_remove(idle_);
  idle_ = 0;
  for (auto& [key, object] : objects_) {
    AsNuv(object)->tree = nullptr;
    AsNuv(object)->control = nullptr;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
  }
  objects_.clear();
  last_.clear();
  focused_ = nullptr;
  window_ = nullptr;
}

// Finds the control by address in the window's current tree, so a pointer to a freed control
// simply isn't found and is never dereferenced. Costs a full walk per call.
Control* AccessibleTree::Live(Control* control) const {
  if (!window_ || !control) return nullptr;
  Control* root = window_->Manager().GetRoot();
  if (!root) return nullptr;
  Control* found = nullptr;
  Walk(*root, [&](Control& c) {
    if (&c == control) found = &c;
  });
  return found;
}

void AccessibleTree::CollectChildren(Control& container, std::vector<AtkObject*>& out) {
  auto* c = dynamic_cast<Container*>(&container);
  if (!c) return;
  // Children outside the client rectangle are skipped, as are invisible ones.
  const Size client = window_->Manager().GetClientSize();
  for (const auto& child : c->Children()) {
    if (!child->IsVisible()) continue;
    // Beyond the window's edge (the folded settings area) is as hidden as hidden.
    if (child->GetPos().Intersect(Rect{0, 0, client.cx, client.cy}).IsEmpty()) continue;
    // Controls with a kind get an object; kindless layouts are descended into, so their children
    // join this list.
    if (KindOf(*child) != Kind::None)
      out.push_back(ObjectFor(child.get(), -1));
    else
      CollectChildren(*child, out);  // a bare layout: its children are its parent's
  }
}

std::vector<AtkObject*> AccessibleTree::ChildrenOf(Control* control, int item) {
  std::vector<AtkObject*> out;
  // Items have no children, and a detached tree reports none.
  if (!window_ || item >= 0) return out;
  if (!control) {
    Control* root = window_->Manager().GetRoot();
    // An invisible root yields an empty top level.
    if (!root || !root->IsVisible()) return out;
    if (KindOf(*root) != Kind::None)
      out.push_back(ObjectFor(root, -1));
    else
      CollectChildren(*root, out);
  } else if (auto* combo = static_cast<Combo*>(control->GetInterface(u"Combo"))) {
    // A combo's children are always its items, one per entry, whether or not the list is open.
    for (int i = 0; i < combo->GetCount(); ++i) out.push_back(ObjectFor(control, i));
  } else {
    CollectChildren(*control, out);
  }
  // An object's parent is the one it was last found under.
  AtkObject* parent = control ? ObjectFor(control, -1) : root_;
  // Parent can be null for the top level while root_ is still unset, in which case parents are
  // left alone.
  for (AtkObject* child : out)
    if (parent && atk_object_get_parent(child) != parent) atk_object_set_parent(child, parent);
  return out;
}

AtkObject* AccessibleTree::ObjectFor(Control* control, int item) {
  // Items and controls share the map; item -1 is the control itself.
  const auto key = std::make_pair(control, item);
  auto it = objects_.find(key);
  // The kind is computed before the lookup but used only when a new object is made.
  const Kind kind = item >= 0 ? Kind::Item : KindOf(*control);
  if (it != objects_.end()) {
    // A control whose kind changed (a label that lost its text, then got one) keeps its object.
    return it->second;
  }
  // The new object's floating-free initial reference is the one objects_ keeps.
  AtkObject* object = ATK_OBJECT(g_object_new(TypeFor(kind), nullptr));
  NuvControl* self = AsNuv(object);
  self->tree = this;
  self->control = control;
  self->item = item;
  self->kind = kind;
  // Fields are set before atk_object_initialize, and the role after it, so the role is the one
  // chosen here.
  atk_object_initialize(object, nullptr);
  object->role = RoleOf(kind, *control);
  objects_[key] = object;
  return object;
}

void AccessibleTree::Changed() {
  // Nothing to tell before an assistive technology looked at the window's objects (GTK makes
  // the area's own object for its focus tracking, with or without one).
  if (!asked_ || !root_ || idle_ || !window_) return;
  // At most one sync is pending; further calls before it runs are merged into it.
  idle_ = g_idle_add_full(G_PRIORITY_LOW, SyncIdle, this, nullptr);
}

gboolean AccessibleTree::SyncIdle(gpointer self) {
  auto* tree = static_cast<AccessibleTree*>(self);
  // idle_ is cleared first so that changes made during Sync can schedule another one.
  tree->idle_ = 0;
  tree->Sync();
  return G_SOURCE_REMOVE;
}

void AccessibleTree::SyncObject(AtkObject* object, Control* control, int item,
                                std::map<AtkObject*, Snapshot>& seen) {
  // Builds this object's current snapshot, compares it with the one from the last sync and then
  // recurses, so the whole reachable tree is diffed in one pass.
  Snapshot now;
  now.children = ChildrenOf(control, item);
  // The root has no control, so only its children are compared.
  if (control) {
    NuvControl* self = AsNuv(object);
    now.name = NameOf(self->kind, *control, item);
    now.states = StateBits(object);
    if (self->kind == Kind::Progress) now.value = static_cast<Progress*>(control)->GetValue();
    if (self->kind == Kind::Entry) now.text = WideToUtf8(control->GetText());
  }
  auto before = last_.find(object);
  if (before != last_.end()) {
    const Snapshot& old = before->second;
    // Children that went away first, then the new ones, each at its index.
    for (size_t i = old.children.size(); i-- > 0;) {
      AtkObject* child = old.children[i];
      if (std::find(now.children.begin(), now.children.end(), child) == now.children.end())
        g_signal_emit_by_name(object, "children-changed::remove", static_cast<guint>(i), child);
    }
    // Additions use the new list's indices, after all removals.
    for (size_t i = 0; i < now.children.size(); ++i) {
      AtkObject* child = now.children[i];
      if (std::find(old.children.begin(), old.children.end(), child) == old.children.end())
        g_signal_emit_by_name(object, "children-changed::add", static_cast<guint>(i), child);
    }
    if (control) {
      if (old.name != now.name) g_object_notify(G_OBJECT(object), "accessible-name");
      for (AtkStateType state : kWatchedStates) {
        const uint64_t bit = uint64_t{1} << state;
        if ((old.states & bit) != (now.states & bit))
          atk_object_notify_state_change(object, state, (now.states & bit) != 0);
      }
      if (old.value != now.value) {
        g_object_notify(G_OBJECT(object), "accessible-value");
        // The value text uses the same format as ValueGetValueAndText.
        gchar* text = g_strdup_printf("%d %%", static_cast<int>(now.value));
        g_signal_emit_by_name(object, "value-changed", now.value, text);
        g_free(text);
      }
      if (old.text != now.text) {
        // A text change is announced as deleting everything and inserting everything, e.g. "ab" to
        // "abc" gives delete 0,2 then insert 0,3; empty sides emit nothing.
        const gint oldLength = static_cast<gint>(g_utf8_strlen(old.text.c_str(), -1));
        const gint newLength = static_cast<gint>(g_utf8_strlen(now.text.c_str(), -1));
        if (oldLength) g_signal_emit_by_name(object, "text-changed::delete", 0, oldLength);
        if (newLength) g_signal_emit_by_name(object, "text-changed::insert", 0, newLength);
      }
    }
  } else if (control && before == last_.end() && !last_.empty()) {
    // Newly shown (a page, a row): it is showing now.
    atk_object_notify_state_change(object, ATK_STATE_SHOWING, TRUE);
  }
  // The children are copied before now is moved into seen.
  const std::vector<AtkObject*> children = now.children;
  seen[object] = std::move(now);
  for (AtkObject* child : children) {
    NuvControl* c = AsNuv(child);
    // Each child is one of ours, built by ObjectFor, so AsNuv is valid here.
    SyncObject(child, c->control, c->item, seen);
  }
}

void AccessibleTree::Flush() {
  // Runs a pending sync at once, so its notifications go out before what follows; with none
  // pending it does nothing.
  if (!idle_) return;
  g_source_remove(idle_);
  idle_ = 0;
  Sync();
}

void AccessibleTree::Sync() {
  if (!window_ || !root_) return;
  // Layout runs first so positions and visibility match what is on screen.
  window_->Manager().LayoutIfNeeded();
  std::map<AtkObject*, Snapshot> seen;
  SyncObject(root_, nullptr, -1, seen);
  // Only objects reached in this pass count as shown from now on.
  last_ = std::move(seen);

  // The keyboard focus of the paint manager is the focus the screen reader follows.
  Control* focus = window_->Manager().GetFocus();
  AtkObject* focused = nullptr;
  // The focused object must be a control shown in the window and reached in this sync; otherwise
  // nothing is focused.
  if (focus && focus->IsShownInWindow()) {
    auto it = objects_.find({focus, -1});
    if (it != objects_.end() && last_.count(it->second)) focused = it->second;
  }
  if (focused != focused_) {
    // Losing focus is told only for an object still in the tree.
    if (focused_ && last_.count(focused_))
      atk_object_notify_state_change(focused_, ATK_STATE_FOCUSED, FALSE);
    focused_ = focused;
    if (focused_) atk_object_notify_state_change(focused_, ATK_STATE_FOCUSED, TRUE);
  }

  // Objects of controls that left the window turn defunct.
  for (auto it = objects_.begin(); it != objects_.end();) {
    // Gone means the control left the window, or, for an item, its index is past the combo's
    // current count; e.g. a combo shrinking from 5 to 3 entries drops items 3 and 4.
    const bool gone = !Live(it->first.first) ||
                      (it->first.second >= 0 &&
                       it->first.second >= static_cast<Combo*>(it->first.first)->GetCount());
    if (!gone) {
      ++it;
      continue;
    }
    AtkObject* object = it->second;
    // Clearing focused_ keeps Sync from notifying a defunct object later.
    if (object == focused_) focused_ = nullptr;
    AsNuv(object)->tree = nullptr;
    AsNuv(object)->control = nullptr;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
    // Erasing returns the next iterator, so the sweep continues without skipping.
    it = objects_.erase(it);
  }
}

}  // namespace SkinUI
