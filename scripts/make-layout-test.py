#!/usr/bin/env python3
"""Writes tests/LayoutTest.cpp: the fixed classes' layouts as static_asserts.

The classes' data members, their order, their sizes and their virtual slots
are part of what hosts compile against, so a change to any of them must be a
decision, not an accident. This script asks clang for the layouts as they are
(record layouts, vtable layouts, access of each member) and writes them down
as compile-time checks; the build then fails on any change. After a layout
change that is meant, run it again and commit both:

    scripts/make-layout-test.py            # needs clang++
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NS = "Karvex::Tobrin::"

# class (qualified), the source that defines its key function, its header
CLASSES = [
    ("Karvex::Tobrin::Optimizable", None, "Halvek/Optimizable.h"),
    ("Karvex::DynamicBody", "src/platform/DynamicBody.cpp", "Halvek/DynamicBody.h"),
    ("Karvex::Tobrin::AIGearPostInit", None, "Tobrin/AIGearPost.h"),
    ("Karvex::Tobrin::AIGearPost", "src/AIGearPost.cpp", "Tobrin/AIGearPost.h"),
    ("Karvex::Tobrin::AIRotorInit", None, "Tobrin/AIRotor.h"),
    ("Karvex::Tobrin::AIRotor", "src/AIRotor.cpp", "Tobrin/AIRotor.h"),
    ("Karvex::Tobrin::AITurboshaftInit", None, "Tobrin/AITurboshaft.h"),
    ("Karvex::Tobrin::AITurboshaft", "src/AITurboshaft.cpp", "Tobrin/AITurboshaft.h"),
    ("Karvex::Tobrin::AIHAirplaneInit", None, "Tobrin/AIHAirplane.h"),
    ("Karvex::Tobrin::AIHAirplane", "src/AIHAirplane.cpp", "Tobrin/AIHAirplane.h"),
    ("Karvex::Tobrin::AIAerodyneInit", None, "Tobrin/AIAerodyneFM.h"),
    ("Karvex::Tobrin::AIAerodyneFM", "src/AIAerodyneFM.cpp", "Tobrin/AIAerodyneFM.h"),
    ("Karvex::Tobrin::AIHelicopterInit", None, "Tobrin/AIHelicopterFM.h"),
    ("Karvex::Tobrin::AIHelicopterFM", "src/AIHelicopterFM.cpp", "Tobrin/AIHelicopterFM.h"),
]
CLANG = ["clang++", "-std=c++17", "-I" + os.path.join(ROOT, "include"), "-I" + os.path.join(ROOT, "src")]


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def json_objects(text):
    dec, i, out = json.JSONDecoder(), 0, []
    while i < len(text):
        while i < len(text) and text[i].isspace():
            i += 1
        if i >= len(text):
            break
        obj, i = dec.raw_decode(text, i)
        out.append(obj)
    return out


def fields(tu, qualified):
    """The class's own data members in order, each with its access."""
    short = qualified.split("::")[-1]
    text = run(CLANG + ["-fsyntax-only", "-Xclang", "-ast-dump=json", "-Xclang", "-ast-dump-filter=" + short, tu])
    for obj in json_objects(text):
        if obj.get("kind") == "CXXRecordDecl" and obj.get("name") == short and obj.get("completeDefinition"):
            access = "public" if obj.get("tagUsed") == "struct" else "private"
            out, private_methods = [], set()
            for node in obj.get("inner", []):
                if node["kind"] == "AccessSpecDecl":
                    access = node["access"]
                elif node["kind"] == "FieldDecl":
                    out.append((node["name"], access))
                elif node["kind"] == "CXXMethodDecl" and access == "private":
                    private_methods.add(node["name"])
            return out, private_methods
    sys.exit("no definition of " + qualified)


def record_layout(tu, qualified):
    """sizeof and the offset of each direct member (LP64)."""
    text = run(CLANG + ["-fsyntax-only", "-Xclang", "-fdump-record-layouts", tu])
    blocks = text.split("*** Dumping AST Record Layout")
    kind = re.compile(r"^\s*0 \| (class|struct) " + re.escape(qualified) + r"$")
    for block in blocks:
        lines = block.strip("\n").splitlines()
        if not lines or not kind.match(lines[0]):
            continue
        offsets = {}
        for line in lines[1:]:
            m = re.match(r"^\s*(\d+) \|   (\S.*)$", line)  # one level below the class
            if m and not m.group(2).startswith(" "):
                name = m.group(2).split()[-1]
                offsets[name] = int(m.group(1))
        size = int(re.search(r"sizeof=(\d+)", block).group(1))
        return size, offsets
    sys.exit("no layout of " + qualified)


def vtable(source, qualified):
    """(slot, signature, declaring class) of each virtual function but the destructors."""
    text = run(CLANG + ["-c", os.path.join(ROOT, source), "-o", os.devnull, "-Xclang", "-fdump-vtable-layouts"])
    m = re.search(r"Vtable for '" + re.escape(qualified) + r"' \(\d+ entries\)\.\n(.*?)\n\n", text, re.S)
    slots = []
    for line in m.group(1).splitlines():
        e = re.match(r"^\s*(\d+) \| (.*)$", line)
        if not e or "offset_to_top" in e.group(2) or " RTTI" in e.group(2) or "~" in e.group(2):
            continue
        slot = int(e.group(1)) - 2  # past the offset to top and the type info
        sig = e.group(2).replace(" [pure]", "")
        ret, rest = sig.split(" ", 1)
        if rest.startswith("Karvex::") is False and ret in ("const",):
            sys.exit("unexpected signature " + sig)
        name_end = rest.index("(")
        owner_and_name = rest[:name_end]
        owner, name = owner_and_name.rsplit("::", 1)
        params = rest[name_end:]
        slots.append((slot, ret, owner, name, params))
    return slots


def main():
    includes = sorted({h for _, _, h in CLASSES})
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as tu:
        for h in includes:
            tu.write('#include "%s"\n' % h)
        for q, _, _ in CLASSES:
            tu.write("static_assert(sizeof(%s) > 0, \"\");\n" % q)
        path = tu.name
    try:
        out = []
        out.append("// Generated by scripts/make-layout-test.py from the headers as they were;")
        out.append("// a build error here means a fixed class's layout or virtual slots changed.")
        out.append("// If the change is meant, run the script again and commit both.")
        out.append("//")
        out.append("// Members are reached through a probe class derived from each class, so that")
        out.append("// protected ones count too; private ones are covered by the class's size.")
        out.append("#include <cstddef>")
        out.append("#include <cstring>")
        out.append("#include <type_traits>")
        out.append("")
        out.append("#include <gtest/gtest.h>")
        out.append("")
        for h in includes:
            out.append('#include "%s"' % h)
        out.append("")
        out.append("// offsetof on classes with virtual functions is conditionally supported;")
        out.append("// GCC and Clang give the offset, and this file is where it is wanted.")
        out.append("#pragma GCC diagnostic ignored \"-Winvalid-offsetof\"")
        out.append("")
        out.append("namespace {")
        out.append("")
        out.append("// The Itanium C++ ABI (GCC and Clang on every platform we build for) stores a")
        out.append("// pointer to a virtual member function as 1 + the slot's byte offset.")
        out.append("template <class F>")
        out.append("std::ptrdiff_t slotOf(F f) {")
        out.append("    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), \"Itanium pointer to member\");")
        out.append("    std::ptrdiff_t raw[2];")
        out.append("    std::memcpy(raw, &f, sizeof raw);")
        out.append("    return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));")
        out.append("}")
        out.append("")
        tests, private = [], {}
        for q, _, _ in CLASSES:
            private[q] = fields(path, q)[1]
        for q, source, _ in CLASSES:
            short = q.split("::")[-1]
            probe = short + "Probe"
            members = fields(path, q)[0]
            size, offsets = record_layout(path, q)
            # A private override cannot be named from outside; its slot is
            # still pinned by the slots around it and by the base class's.
            slots = [e for e in (vtable(source, q) if source else []) if e[3] not in private.get(e[2], ())]
            out.append("struct %s : %s {" % (probe, q))
            out.append("    static void layout();")
            if slots:
                out.append("    static void slots();")
            out.append("};")
            out.append("")
            out.append("void %s::layout() {" % probe)
            out.append("#if defined(__LP64__)")
            out.append("    static_assert(sizeof(%s) == %d, \"size of %s\");" % (q, size, short))
            for name, access in members:
                if access == "private":
                    continue
                out.append("    static_assert(offsetof(%s, %s) == %d, \"%s::%s\");" % (probe, name, offsets[name], short, name))
            out.append("#endif")
            visible = [n for n, a in members if a != "private"]
            for a, b in zip(visible, visible[1:]):
                out.append("    static_assert(offsetof(%s, %s) < offsetof(%s, %s), \"%s: %s before %s\");"
                           % (probe, a, probe, b, short, a, b))
            out.append("}")
            out.append("")
            if slots:
                out.append("void %s::slots() {" % probe)
                out.append("    static_assert(std::has_virtual_destructor<%s>::value, \"virtual destructor\");" % q)
                for slot, ret, owner, name, params in slots:
                    const = params.endswith(" const")
                    args = params[:-len(" const")] if const else params
                    pmf = "static_cast<%s (%s::*)%s%s>(&%s::%s)" % (
                        ret, probe, args, " const" if const else "", probe, name)
                    out.append("    EXPECT_EQ(slotOf(%s), %d) << \"%s::%s\";" % (pmf, slot, short, name))
                out.append("}")
                out.append("")
            tests.append((short, probe, bool(slots)))
        out.append("}  // namespace")
        out.append("")
        out.append("// The sizes and offsets are checked when this file compiles; the slots here.")
        out.append("TEST(Layout, MembersInTheirOrderAndVirtualSlots) {")
        for short, probe, has in tests:
            out.append("    %s::layout();" % probe)
            if has:
                out.append("    %s::slots();" % probe)
        out.append("}")
        text = "\n".join(out) + "\n"
        with open(os.path.join(ROOT, "tests", "LayoutTest.cpp"), "w") as f:
            f.write(text)
    finally:
        os.unlink(path)


if __name__ == "__main__":
    main()
