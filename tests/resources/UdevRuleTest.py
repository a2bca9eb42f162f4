#!/usr/bin/env python3
"""The loader's udev rule against a fake sysfs tree laid out as the USB core and usblp lay it out.

Each node's device directory sits under its USB interface, which sits under the USB device that
carries idVendor and idProduct; ATTRS{} searches that chain upwards, as udev does. The rule file is
interpreted for the keys it uses; any other key fails the test, so that the rule cannot grow a
match that this test would silently ignore.
"""
import fnmatch
import os
import re
import shutil
import sys
import tempfile

TOKEN = re.compile(r'\s*([A-Z_]+)(?:\{([^}]+)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(?:,|$)')


def parse(rule_file):
    rules = []
    with open(rule_file, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            tokens, at = [], 0
            while at < len(line):
                m = TOKEN.match(line, at)
                if not m:
                    raise SystemExit(f"{rule_file}:{number}: cannot read {line[at:]!r}")
                tokens.append(m.groups())
                at = m.end()
            rules.append((number, tokens))
    return rules


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return None


def uevent(device):
    """The properties the kernel sends with the device's events (its uevent file)."""
    text = read(os.path.join(device, "uevent")) or ""
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def pattern_matches(pattern, value):
    return value is not None and any(fnmatch.fnmatchcase(value, p) for p in pattern.split("|"))


def chain(device):
    """The device and its parents up to the sysfs devices folder."""
    device = os.path.realpath(device)
    while os.path.basename(device) != "devices":
        yield device
        device = os.path.dirname(device)


def apply_rules(rules, device, action):
    """What the rules assign to one device event: group, mode and tags."""
    kernel = os.path.basename(os.path.realpath(device))
    subsystem = os.path.basename(os.path.realpath(os.path.join(device, "subsystem")))
    result = {"GROUP": None, "MODE": None, "TAG": set()}
    skip_to = None
    for number, tokens in rules:
        if skip_to is not None:
            if any(k == "LABEL" and v == skip_to for k, a, op, v in tokens):
                skip_to = None
            continue
        ok = True
        attrs = []
        for key, attr, op, value in tokens:
            if op not in ("==", "!="):
                continue
            if key == "ACTION":
                hit = pattern_matches(value, action)
            elif key == "SUBSYSTEM":
                hit = pattern_matches(value, subsystem)
            elif key == "KERNEL":
                hit = pattern_matches(value, kernel)
            elif key == "ATTRS" and op == "==":
                attrs.append((attr, value))
                continue
            elif key == "ATTR":
                hit = pattern_matches(value, read(os.path.join(device, attr)))
            elif key == "ENV":
                hit = pattern_matches(value, uevent(device).get(attr))
            else:
                raise SystemExit(f"rule line {number}: no support for {key}{op}")
            ok = ok and (hit if op == "==" else not hit)
        if ok and attrs:
            # All ATTRS of one rule must match on one device of the chain.
            ok = any(all(pattern_matches(v, read(os.path.join(d, a))) for a, v in attrs)
                     for d in chain(device))
        if not ok:
            continue
        for key, attr, op, value in tokens:
            if op in ("==", "!="):
                continue
            if key == "GOTO":
                skip_to = value
            elif key == "LABEL":
                pass
            elif key in ("GROUP", "MODE") and op == "=":
                result[key] = value
            elif key == "TAG" and op == "+=":
                result["TAG"].add(value)
            else:
                raise SystemExit(f"rule line {number}: no support for {key}{op}")
    return result


def make_tree(root):
    """A USB bus with five devices; returns the sysfs folders of their nodes by name."""
    sys_root = os.path.join(root, "sys")
    bus = os.path.join(sys_root, "devices", "pci0000:00", "0000:00:14.0", "usb1")
    classes = os.path.join(sys_root, "class")
    nodes = {}

    def subsystem_link(folder, name):
        target = os.path.join(classes, name)
        os.makedirs(target, exist_ok=True)
        os.symlink(target, os.path.join(folder, "subsystem"))

    def add(port, vendor, product, node, node_class="usbmisc"):
        usb_device = os.path.join(bus, f"1-{port}")
        interface = os.path.join(usb_device, f"1-{port}:1.0")
        node_dir = os.path.join(interface, node_class, node)
        os.makedirs(node_dir)
        for name, text in (("idVendor", vendor), ("idProduct", product), ("serial", f"S{port}")):
            with open(os.path.join(usb_device, name), "w", encoding="utf-8") as f:
                f.write(text + "\n")
        subsystem_link(usb_device, "usb")
        subsystem_link(interface, "usb")
        for folder, devtype in ((usb_device, "usb_device"), (interface, "usb_interface")):
            with open(os.path.join(folder, "uevent"), "w", encoding="utf-8") as f:
                f.write(f"DEVTYPE={devtype}\n")
        subsystem_link(node_dir, node_class)
        nodes[node] = node_dir
        nodes[f"1-{port}"] = usb_device
        nodes[f"1-{port}:1.0"] = interface

    add(1, "0f25", "0036", "lp0")     # 4200 series
    add(2, "0f25", "0033", "lp1")     # SE-3
    add(3, "04b8", "0005", "lp2")     # a printer of another maker
    add(4, "0f25", "0040", "lp3")     # another product of the loader maker
    add(5, "0f25", "0036", "hiddev0")  # a non-printer interface of a loader
    return nodes


def main():
    rule_file = sys.argv[1]
    rules = parse(rule_file)
    granted = {"GROUP": "lp", "MODE": "0660", "TAG": {"uaccess"}}
    untouched = {"GROUP": None, "MODE": None, "TAG": set()}
    cases = [
        ("lp0", "add", granted),
        ("lp1", "add", granted),
        ("lp0", "change", granted),
        ("lp0", "remove", untouched),
        ("lp2", "add", untouched),
        ("lp3", "add", untouched),
        ("hiddev0", "add", untouched),
        # The loaders' USB devices themselves, for their usbfs nodes; nobody else's.
        ("1-1", "add", granted),
        ("1-2", "add", granted),
        ("1-1", "change", granted),
        ("1-1", "remove", untouched),
        ("1-3", "add", untouched),
        ("1-4", "add", untouched),
        ("1-1:1.0", "add", untouched),  # a loader's printer interface
    ]
    root = tempfile.mkdtemp(prefix="kestova-udev-")
    failures = 0
    try:
        nodes = make_tree(root)
        for node, action, expected in cases:
            got = apply_rules(rules, nodes[node], action)
            if got != expected:
                failures += 1
                print(f"FAIL {node} {action}: expected {expected}, got {got}")
            else:
                print(f"ok   {node} {action}: {got}")
    finally:
        shutil.rmtree(root)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
