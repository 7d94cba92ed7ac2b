// What a screen reader finds in a skinned window. GTK sees one drawing area; this gives it one ATK
// object per control a user perceives (buttons, links, check boxes, combos and their items, edits,
// progress bars, texts, and named panels such as the pages), which GTK's bridge shows on the
// accessibility bus. Hidden controls and bare layouts are not in the tree (a bare layout's
// children belong to its parent's object). The objects read the controls when asked; changes
// (texts, states, values, the keyboard focus, what is shown) are told to the bus as events
// once the window asks for a look after a change. Nothing is made until an assistive technology
// asks for the window's objects.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace SkinUI {

class Control;
class WindowBase;

class AccessibleTree {
 public:
  // A drawing area whose accessible object is the root of the window's controls.
  static GtkWidget* NewArea(WindowBase& window);
  // A GtkFixed for the area and the native children whose objects are only the shown children's.
  static GtkWidget* NewFixed();
  // The tree of an area made by NewArea (nullptr for another widget).
  static AccessibleTree* Of(GtkWidget* area);

  AccessibleTree(WindowBase& window, GtkWidget* area);
  ~AccessibleTree();

  // Something may have changed: compare and tell the bus soon (coalesced on the main loop).
  void Changed();
  // Tells what changed now, when a look is due.
  void Flush();
  // The window goes: every object turns defunct.
  void Detach();

  // ---- For the objects.
  WindowBase* Window() const { return window_; }
  GtkWidget* Area() const { return area_; }
  AtkObject* Root() const { return root_; }
  void SetRoot(AtkObject* root) { root_ = root; }
  // Someone walked the window's objects: from now on changes are told.
  void Asked() { asked_ = true; }
  // The control still in the window's tree, or nullptr.
  Control* Live(Control* control) const;
  // The objects under a control's object (nullptr: the root's), in paint order.
  std::vector<AtkObject*> ChildrenOf(Control* control, int item);
  // The object of a control (item >= 0: an item of a combo's list), made on first use.
  AtkObject* ObjectFor(Control* control, int item);

 private:
  struct Snapshot {
    std::vector<AtkObject*> children;
    std::string name;
    std::string text;
    double value = 0;
    uint64_t states = 0;
  };
  static gboolean SyncIdle(gpointer self);
  void Sync();
  void SyncObject(AtkObject* object, Control* control, int item,
                  std::map<AtkObject*, Snapshot>& seen);
  void CollectChildren(Control& container, std::vector<AtkObject*>& out);

  WindowBase* window_;
  GtkWidget* area_;
  AtkObject* root_ = nullptr;  // the area's accessible (GTK owns it)
  bool asked_ = false;
  guint idle_ = 0;
  std::map<std::pair<Control*, int>, AtkObject*> objects_;  // one reference each
  std::map<AtkObject*, Snapshot> last_;
  AtkObject* focused_ = nullptr;
};

}  // namespace SkinUI
