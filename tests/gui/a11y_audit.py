"""What a screen reader finds in the running application.

`dump(app, root)` lists the accessibility tree under `root` (role, name,
states, actions); `problems(app, root)` lists every control a screen reader
user could not work: a control without a name, a row of tabs or of exclusive
choices none of which says it is the chosen one, something that can be pressed but has no control
role.

Run on its own it prints the main window's tree and its problems:

    tests/gui/run_gui_test.sh build/bin/brindell tests/gui/a11y_audit.py
"""

import sys

import brindell_gui

# Roles a user works; each needs a name (its text, or what it does).
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "page tab", "menu item",
    "list item", "combo box", "slider", "spin button", "link", "text", "entry",
    "password text", "table cell", "tree item",
}
# A check box or toggle button says on or off by its role and its checked
# state (the bridge does not pass on "checkable"); a tab tells which one is
# chosen by the selected state and a radio button by the checked state,
# checked below over each row of them.
# Containers that are fine without a name unless they can be pressed.
PLAIN_ROLES = {"filler", "panel", "frame", "label", "image", "separator", "scroll pane", "scroll bar",
               "viewport", "unknown", "application", "window", "dialog", "page tab list", "list",
               "table", "tool bar", "status bar", "header", "section", "grouping", "static",
               "progress bar"}
PRESS_ACTIONS = {"Press", "press", "click", "Toggle", "toggle"}


def _actions(node):
    try:
        action = node.queryAction()
    except Exception:
        return []
    try:
        return [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return []


def _states(app, node):
    names = []
    st = node.getState()
    for state in ("ENABLED", "SHOWING", "FOCUSABLE", "CHECKABLE", "CHECKED", "SELECTED", "PRESSED"):
        if st.contains(getattr(app.pyatspi, "STATE_" + state)):
            names.append(state.lower())
    return names


def dump(app, root=None, out=sys.stdout, showing_only=True):
    for node, depth in brindell_gui.walk(root or app.accessible):
        try:
            states = _states(app, node)
            if showing_only and "showing" not in states:
                continue
            out.write("%s%s %r [%s] %s\n" % ("  " * depth, node.getRoleName(), node.name,
                                             ",".join(states), _actions(node) or ""))
        except Exception as error:
            out.write("%s(gone: %s)\n" % ("  " * depth, error))


def _path(node):
    parts = []
    while node is not None and len(parts) < 4:
        try:
            label = node.name or node.getRoleName()
            parts.append(label)
            node = node.parent
        except Exception:
            break
    return " < ".join(parts)


def problems(app, root=None):
    """Each control under `root`, shown on screen, that a screen reader user
    could not find or work, as a line of text."""
    found = []
    tab_rows = {}
    for node, _ in brindell_gui.walk(root or app.accessible):
        try:
            states = _states(app, node)
            if "showing" not in states:
                continue
            role = node.getRoleName()
            name = (node.name or "").strip()
            actions = _actions(node)
        except Exception:
            continue
        pressable = any(a in PRESS_ACTIONS for a in actions)
        if role in ("page tab", "radio button"):
            try:
                parent = node.parent
                key = (role, _path(parent), parent.getIndexInParent(), _path(parent.parent))
                row = tab_rows.setdefault(key, [role, _path(parent), False])
                row[2] = row[2] or ("selected" if role == "page tab" else "checked") in states
            except Exception:
                pass
        where = _path(node.parent) if node.parent is not None else ""
        if role in NAMED_ROLES and not name:
            found.append("%s without a name (in %s)" % (role, where))
        if role in PLAIN_ROLES and pressable and not name:
            found.append("%s that can be pressed but has neither a name nor a control role (in %s)"
                         % (role, where))
        if role in PLAIN_ROLES and pressable and name and role in ("filler", "panel", "label", "image"):
            found.append("%s %r can be pressed but does not say it is a control (in %s)" % (role, name, where))
    for role, where, chosen in tab_rows.values():
        if not chosen:
            found.append("no %s of its row tells that it is the chosen one (in %s)" % (role, where))
    return found


def main(app_path):
    import time
    with brindell_gui.session(app_path, {"has_completed_wizard": True}) as app:
        app.wait_for(name="Photo Organizer")
        time.sleep(1)
        dump(app)
        issues = problems(app)
        print("\n%d problems" % len(issues))
        for line in issues:
            print("  " + line)


if __name__ == "__main__":
    main(sys.argv[1])
