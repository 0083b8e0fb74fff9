#!/usr/bin/python3
"""Reads the running program through the accessibility bus, as a screen reader would.

    atspi_probe.py tree APP     prints the main window's tree; fails when a box, a value
                                label or a shown picture lacks its name, role or action
    atspi_probe.py values APP CAPTION=VALUE...
                                checks that the label each CAPTION labels reads as
                                VALUE (name and text) and names CAPTION as its label
    atspi_probe.py press APP NAME [WINDOW]
                                presses the picture NAME through its action; with
                                WINDOW, waits for a window of that name to appear
Exit status 0 on success, 1 on a fault, 3 when the program is not on the bus in time.
"""
import os
import sys
import time

import pyatspi

LIMIT = int(os.environ.get("PELMORA_TEST_WAIT", "30"))  # seconds any condition may take


def wait_for(condition):
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        found = condition()
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def application(name):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(find)


def frame(app, title):
    """The window named `title`, once it is on the screen."""
    def find():
        for child in app:
            if (child is not None and child.name == title
                    and child.getState().contains(pyatspi.STATE_SHOWING)):
                return child
        return None
    return wait_for(find)


def controls(window):
    """The window's direct children: name -> (role, action names, states)."""
    found = {}
    for child in window:
        # A rule between the rows needs no name.
        if child is None or child.getRoleName() == "separator":
            continue
        try:
            action = child.queryAction()
            actions = [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            actions = []
        role = child.getRoleName()
        # Debian 13's AT-SPI names the push-button role "button".
        role = "push button" if role == "button" else role
        found[child.name] = (role, actions, child.getState())
    return found


def related(obj, relation_type):
    """The names of the objects `obj` names in its relations of `relation_type`."""
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == relation_type:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def check_values(window, expected):
    faults = []
    captions = {c.name: c for c in window if c is not None and c.getRoleName() == "label"}
    for pair in expected:
        caption_name, value = pair.split("=", 1)
        caption = captions.get(caption_name)
        if caption is None:
            faults.append(f"no caption {caption_name!r}")
            continue
        targets = [t for r in caption.getRelationSet()
                   if r.getRelationType() == pyatspi.RELATION_LABEL_FOR
                   for t in (r.getTarget(i) for i in range(r.getNTargets()))]
        if len(targets) != 1:
            faults.append(f"{caption_name!r} labels {len(targets)} objects")
            continue
        label = targets[0]
        text = label.queryText().getText(0, -1)
        print(f"  {caption_name} -> {label.getRoleName()} {label.name!r} text {text!r}")
        if label.name != value or text != value:
            faults.append(f"{caption_name!r} labels {label.name!r} / {text!r}, not {value!r}")
        if related(label, pyatspi.RELATION_LABELLED_BY) != [caption_name]:
            faults.append(f"{value!r} is not labelled by {caption_name!r}")
        attributes = label.queryText().getAttributeRun(0, False)
        if len(value) > 0 and (attributes[1], attributes[2]) != (0, len(value)):
            faults.append(f"{value!r} reports the attribute run {attributes[1:]}")
    return faults


def check_tree(window):
    found = controls(window)
    for name, (role, actions, _) in sorted(found.items()):
        print(f"  {role:12} {name!r} {actions}")
    faults = []
    expected = {
        "City": "text", "State": "text", "Zip Code": "text",
            "State Lookup": "combo box", "Area Code Lookup": "combo box",
        "Help": "push button", "About": "push button",
        "Next colour scheme": "push button", "Quit": "push button",
    }
    for name, role in expected.items():
        if name not in found:
            faults.append(f"no control named {name!r}")
        elif found[name][0] != role:
            faults.append(f"{name!r} is a {found[name][0]}, not a {role}")
        elif role == "push button" and found[name][1] != ["Press"]:
            faults.append(f"{name!r} offers {found[name][1]}, not one press")
    # Hidden before a lookup: not offered at all.
    for name in ("Copy", "More records", "Copy choices"):
        if name in found:
            faults.append(f"hidden {name!r} is offered")
    # The value labels are read by their values, which are empty before a lookup.
    if "" in found and found[""][0] != "label":
        faults.append(f"a {found[''][0]} has no name")
    return faults + check_values(window, ["Area Code:=", "County:="])


def main():
    command, app_name = sys.argv[1], sys.argv[2]
    app = application(app_name)
    if app is None:
        print(f"{app_name} is not on the accessibility bus")
        return 3
    window = frame(app, "Pelmora v3.2")
    if window is None:
        print("no main window on the bus")
        return 1
    if command == "tree":
        faults = check_tree(window)
        for fault in faults:
            print("FAULT:", fault)
        return 1 if faults else 0
    if command == "values":
        faults = check_values(window, sys.argv[3:])
        for fault in faults:
            print("FAULT:", fault)
        return 1 if faults else 0
    name = sys.argv[3]
    button = next((c for c in window if c is not None and c.name == name), None)
    if button is None:
        print(f"no control named {name!r}")
        return 1
    if not button.queryAction().doAction(0):
        print(f"{name!r} refused its action")
        return 1
    if len(sys.argv) > 4 and frame(app, sys.argv[4]) is None:
        print(f"no window {sys.argv[4]!r} after pressing {name!r}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
