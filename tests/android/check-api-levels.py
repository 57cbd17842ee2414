#!/usr/bin/env python3
"""Checks that the package's code only reaches framework code a phone has.

Reads `dexdump -d` output and the table of framework methods, fields and classes with the API
level that added each (api24-methods.tsv). Every framework method the code calls or overrides
must be in the table. A call to a method added above minSdkVersion passes only where the code
has made sure the phone is new enough, in the same method:

    sget vA, Landroid/os/Build$VERSION;->SDK_INT:I
    const/16 vB, N
    if-lt vA, vB, :skip        (or if-ge vA, vB, :call; or SDK_INT - N with if-ltz/if-gez)

and the call lies only on paths where SDK_INT >= N holds, with N at least the method's level.
That is worked out over the method's control flow (branches, switches, exception handlers), so a
call after the guarded branch joins the unguarded one fails.

A method of ours that overrides a framework method added at level L is only called by the
system from L on, so its body counts as guarded at L. A class of ours that extends or implements
a framework class added above minSdkVersion cannot even be loaded on older phones: it may only
be instantiated, or its static members used, where that level is guarded, and its methods'
bodies count as guarded at that level.

The only framework field the code may read is Build.VERSION.SDK_INT; constants belong inline,
so the table covers everything the code reaches.

    usage: check-api-levels.py --table api24-methods.tsv --min-sdk 24 DEXDUMP_D_OUTPUT
Prints one line per fault and a closing "ok: ..." line; exits 1 if there was a fault.
"""

import argparse
import re
import sys

SDK_INT = "Landroid/os/Build$VERSION;.SDK_INT:I"
OWN_PREFIX = "Lcom/korvan/heptad/"

INSN = re.compile(r"^[0-9a-f]{6}: [0-9a-f ]*\|([0-9a-f]{4}): (\S+)\s*(.*)$")
METHOD_HEAD = re.compile(r"^[0-9a-f]{6}:\s+\|\[[0-9a-f]+\] ")
REG = re.compile(r"\bv(\d+)\b")
INT_LIT = re.compile(r"#int (-?\d+)")
RAW_LIT = re.compile(r"// #([0-9a-f]+)$")
METHOD_REF = re.compile(r"\}, (L[^ ]+;\.[^ ]+:[^ ]+) // method@")
FIELD_REF = re.compile(r"(L[^ ,]+;\.[^ ,:]+:[^ ]+) // field@")
TYPE_REF = re.compile(r"(\[*L[^ ,]+;) // type@")
BRANCH_TARGET = re.compile(r"([0-9a-f]{4,8}) // [+-]")
TRY_RANGE = re.compile(r"^\s+0x([0-9a-f]+) - 0x([0-9a-f]+)\s*$")
HANDLER = re.compile(r"^\s+(\S+) -> 0x([0-9a-f]+)\s*$")

# Instructions that write no register (everything else may write the registers it names).
NO_WRITE = re.compile(r"^(nop|return.*|throw|goto.*|if-.*|.*-switch|monitor-.*|fill-array-data|"
                      r"[is]put.*|aput.*|invoke-.*|filled-new-array.*)$")
TERMINATES = re.compile(r"^(return.*|throw|goto.*)$")
PAYLOAD = re.compile(r"^(packed-switch-data|sparse-switch-data|array-data)$")

# if-xx (SDK op N): the lowest SDK_INT on the taken and on the fall-through edge.
def bounds(op, n):
    # (taken, fallthrough); None: the edge says nothing of a lower bound.
    return {
        "lt": (None, n), "ge": (n, None),
        "le": (None, n + 1), "gt": (n + 1, None),
        "eq": (n, None), "ne": (None, n),
    }[op]

MIRROR = {"lt": "gt", "gt": "lt", "le": "ge", "ge": "le", "eq": "eq", "ne": "ne"}


class Method:
    def __init__(self, cls, section, name, type_):
        self.cls, self.section, self.name, self.type = cls, section, name, type_
        self.insns = []  # (offset, mnemonic, operands)
        self.tries = []  # (start, end, [handlers])

    @property
    def key(self):
        return f"{self.cls}.{self.name}:{self.type}"


class Class:
    def __init__(self, name):
        self.name, self.super, self.interfaces, self.methods = name, None, [], []


def parse_dex(path):
    classes, cls, method, section, in_interfaces = {}, None, None, None, False
    pending_try = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            s = line.strip()
            if s.startswith("Class descriptor"):
                cls = Class(s.split("'")[1])
                classes[cls.name] = cls
                method, section = None, None
                continue
            if cls is None:
                continue
            if s.startswith("Superclass"):
                cls.super = s.split("'")[1] if "'" in s else None
                continue
            if s.startswith("Interfaces"):
                in_interfaces = True
                continue
            if in_interfaces and s.startswith("#") and "'" in s:
                cls.interfaces.append(s.split("'")[1])
                continue
            in_interfaces = False
            if s.startswith("Direct methods"):
                section = "direct"; continue
            if s.startswith("Virtual methods"):
                section = "virtual"; continue
            if s.startswith("Static fields") or s.startswith("Instance fields"):
                section = "field"; continue
            if section in ("direct", "virtual"):
                if s.startswith("name") and ":" in s and "'" in s:
                    method = Method(cls.name, section, s.split("'")[1], None)
                    cls.methods.append(method)
                    continue
                if method is not None and method.type is None and s.startswith("type") and "'" in s:
                    method.type = s.split("'")[1]
                    continue
                if method is None:
                    continue
                m = INSN.match(line)
                if m:
                    method.insns.append((int(m.group(1), 16), m.group(2), m.group(3)))
                    continue
                m = TRY_RANGE.match(line)
                if m:
                    pending_try = (int(m.group(1), 16), int(m.group(2), 16), [])
                    method.tries.append(pending_try)
                    continue
                m = HANDLER.match(line)
                if m and pending_try is not None:
                    pending_try[2].append(int(m.group(2), 16))
                    continue
    return classes


def load_table(path, faults):
    levels = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3 or not parts[1].isdigit():
                faults.append(f"{path}:{n}: want 'name<TAB>level<TAB>reference', got: {line.strip()}")
                continue
            name, level = parts[0], int(parts[1])
            if name in levels and levels[name] != level:
                faults.append(f"{name} is listed twice, at API {levels[name]} and {level}")
            levels[name] = max(level, levels.get(name, 0))
    return levels


def literal(mnemonic, operands):
    if mnemonic.startswith("const/high16") or mnemonic.startswith("const-wide"):
        return None
    m = INT_LIT.search(operands)
    if m:
        return int(m.group(1))
    m = RAW_LIT.search(operands)
    if m and mnemonic in ("const", "const/16", "const/4"):
        v = int(m.group(1), 16)
        return v - (1 << 32) if v >= 1 << 31 else v
    return None


def regs(operands):
    # Registers named before the first reference or literal ("v1, v2, Lx;.f" -> [1, 2]).
    head = re.split(r"(, L|, \[|, #|, \d|, \"|// )", operands, maxsplit=1)[0]
    if "{" in head:
        return []
    return [int(r) for r in REG.findall(head)]


class Checker:
    def __init__(self, classes, levels, min_sdk):
        self.classes, self.levels, self.min_sdk = classes, levels, min_sdk
        self.faults = []
        self.own_methods = {m.key for c in classes.values() for m in c.methods}
        self.calls = self.overrides = self.guarded = 0
        self.class_levels = {}

    def fault(self, text):
        if text not in self.faults:
            self.faults.append(text)

    def is_own(self, name):
        return name in self.classes or name.lstrip("[").startswith(OWN_PREFIX)

    def class_level(self, name, seen=()):
        """The API level a class of ours needs to load: the highest of its framework supertypes."""
        if name in self.class_levels:
            return self.class_levels[name]
        cls = self.classes.get(name)
        if cls is None or name in seen:
            return self.min_sdk
        level = self.min_sdk
        for sup in [cls.super] + cls.interfaces:
            if sup is None:
                continue
            if sup in self.classes:
                level = max(level, self.class_level(sup, seen + (name,)))
            elif sup not in self.levels:
                self.fault(f"framework class {sup} (a supertype of {name}) is not in the table")
            else:
                level = max(level, self.levels[sup])
        self.class_levels[name] = level
        return level

    def framework_supers(self, cls):
        """The framework classes a class of ours inherits methods from (superclass, interfaces)."""
        out, c, seen = [], cls, set()
        while c is not None and c.name not in seen:
            seen.add(c.name)
            for sup in [c.super] + c.interfaces:
                if sup and sup not in self.classes:
                    out.append(sup)
            c = self.classes.get(c.super)
        return out

    def base_level(self, cls, method):
        level = self.class_level(cls.name)
        if method.section != "virtual":
            return level
        supers = self.framework_supers(cls)
        overridden = [self.levels[f"{s}.{method.name}:{method.type}"] for s in supers
                      if f"{s}.{method.name}:{method.type}" in self.levels]
        if overridden:
            self.overrides += 1
            return max(level, min(overridden))
        # Not a framework method: fine only for one of ours the package defines further up, or
        # for a plain class (say, an object the page calls into). A class extending a framework
        # class has its callbacks found by exact signature: a near miss is a typo never called.
        # One the package's own code calls (the activity's helpers its other classes use) is
        # evidently its own, not a framework callback.
        if f"{cls.name}.{method.name}:{method.type}" in self.own_calls:
            return level
        parent = self.classes.get(cls.super)
        while parent is not None:
            if any(m.name == method.name and m.type == method.type for m in parent.methods):
                return level
            parent = self.classes.get(parent.super)
        if cls.super == "Ljava/lang/Object;" or cls.super in self.classes:
            return level
        self.fault(f"framework method {cls.super}.{method.name}:{method.type} is not in the table")
        return level

    def run(self):
        self.own_calls = set()
        for cls in self.classes.values():
            for method in cls.methods:
                for _, mn, ops in method.insns:
                    ref = METHOD_REF.search(ops) if mn.startswith("invoke-") else None
                    if ref and ref.group(1).startswith(OWN_PREFIX):
                        self.own_calls.add(ref.group(1))
        for cls in self.classes.values():
            for method in cls.methods:
                self.check_method(cls, method)

    def check_method(self, cls, method):
        insns = [i for i in method.insns if not PAYLOAD.match(i[1])]
        if not insns:
            return
        base = self.base_level(cls, method)
        index = {off: k for k, (off, _, _) in enumerate(insns)}
        # State: (lowest SDK_INT on every path here, {register: fact}); a fact is ("sdk", 0),
        # ("const", N) or ("sdk-minus", N) for SDK_INT - N.
        states = {0: (base, {})}
        work = [0]
        has_switch = any(i[1].endswith("-switch") for i in insns)

        def flow(k, level, facts):
            if k is None or k >= len(insns):
                return
            old = states.get(k)
            if old is None:
                new = (level, dict(facts))
            else:
                new = (min(old[0], level),
                       {r: v for r, v in old[1].items() if facts.get(r) == v})
            if new != old:
                states[k] = new
                work.append(k)

        while work:
            k = work.pop()
            off, mn, ops = insns[k]
            level, facts = states[k]
            # An exception inside a try block reaches its handlers before the insn completes.
            for start, end, handlers in method.tries:
                if start <= off < end:
                    for h in handlers:
                        flow(index.get(h), level, facts)
            out = self.transfer(mn, ops, facts)
            nxt = k + 1
            if has_switch and mn.endswith("-switch"):
                # Targets are in the payload: let the switch reach every insn (never too kind).
                for j in range(len(insns)):
                    flow(j, level, out)
            elif mn.startswith("if-"):
                target = index.get(int(BRANCH_TARGET.search(ops).group(1), 16))
                taken, fall = self.guard(mn, ops, facts)
                flow(target, max(level, taken or 0), out)
                flow(nxt, max(level, fall or 0), out)
            elif mn.startswith("goto"):
                flow(index.get(int(BRANCH_TARGET.search(ops).group(1), 16)), level, out)
            elif not TERMINATES.match(mn):
                flow(nxt, level, out)

        for k, (off, mn, ops) in enumerate(insns):
            # Code no path reaches is judged as if run unguarded.
            level = states.get(k, (base, {}))[0]
            self.check_insn(method, off, mn, ops, level, base)

    def transfer(self, mn, ops, facts):
        out = dict(facts)
        written = regs(ops)[:1] if not NO_WRITE.match(mn) else []
        for r in written:
            out.pop(r, None)
            if re.search(r"wide|long|double", mn):
                out.pop(r + 1, None)  # a wide result takes the next register too
        if not written:
            return out
        dest = written[0]
        src = regs(ops)[1:]
        if mn == "sget" and f"{SDK_INT} //" in ops:
            out[dest] = ("sdk", 0)
        elif mn in ("const/4", "const/16", "const"):
            v = literal(mn, ops)
            if v is not None:
                out[dest] = ("const", v)
        elif mn in ("move", "move/from16", "move/16") and src and src[0] in facts:
            out[dest] = facts[src[0]]
        elif mn.startswith("add-int/lit") and src and facts.get(src[0]) == ("sdk", 0):
            v = literal(mn, ops)
            if v is not None:
                out[dest] = ("sdk-minus", -v)
        elif mn in ("sub-int",) and len(src) == 2 and facts.get(src[0]) == ("sdk", 0) \
                and (facts.get(src[1]) or ("",))[0] == "const":
            out[dest] = ("sdk-minus", facts[src[1]][1])
        return out

    def guard(self, mn, ops, facts):
        """The lowest SDK_INT on the (taken, fall-through) edges of an if-xx, when it tests it."""
        op = mn[3:]
        r = regs(ops)
        if op.endswith("z") and len(r) >= 1:
            fact = facts.get(r[0])
            if fact and fact[0] in ("sdk", "sdk-minus"):
                return bounds(op[:-1], fact[1])  # SDK - N op 0  <=>  SDK op N
            return None, None
        if len(r) >= 2:
            a, b = facts.get(r[0]), facts.get(r[1])
            if a == ("sdk", 0) and b and b[0] == "const":
                return bounds(op, b[1])
            if b == ("sdk", 0) and a and a[0] == "const":
                return bounds(MIRROR[op], a[1])
        return None, None

    def check_insn(self, method, off, mn, ops, level, base):
        where = f"{method.key} at {off:04x}"
        ran = f"runs from API {level}" if level > self.min_sdk else "is not guarded"
        if mn.startswith("invoke-"):
            m = METHOD_REF.search(ops)
            if not m:
                return
            ref = m.group(1)
            self.calls += 1
            owner = ref.split(";.")[0] + ";"
            if self.is_own(owner):
                if ref not in self.own_methods:
                    self.fault(f"call to {ref}, which the package does not define")
                elif not mn.startswith(("invoke-virtual", "invoke-interface", "invoke-super")) \
                        and ".<init>:" not in ref:  # the new-instance before it is judged
                    self.need_class(owner, level, where, ran, "a call to it")
                return
            need = self.levels.get(ref)
            if need is None:
                self.fault(f"framework method {ref} is not in the table")
            elif need > level:
                self.fault(f"framework method {ref} needs API {need}: the call in {where} {ran}")
            elif need > self.min_sdk:
                self.guarded += 1
            return
        m = FIELD_REF.search(ops)
        if m and re.match(r"^[is](get|put)", mn):
            ref = m.group(1)
            owner = ref.split(";.")[0] + ";"
            if self.is_own(owner):
                if mn.startswith("s"):
                    self.need_class(owner, level, where, ran, "its static field")
                return
            if mn == "sget" and ref == SDK_INT:
                need = self.levels.get(ref)
                if need is None:
                    self.fault(f"framework field {ref} is not in the table")
                elif need > level:
                    self.fault(f"framework field {ref} needs API {need}: the read in {where} {ran}")
                return
            self.fault(f"the code reads or writes a framework field ({ref} in {where}; "
                       "constants belong inline, so the table covers them)")
            return
        m = TYPE_REF.search(ops)
        if m and mn in ("new-instance", "const-class", "check-cast", "instance-of", "new-array",
                        "filled-new-array", "filled-new-array/range"):
            name = m.group(1).lstrip("[")
            if self.is_own(name):
                if mn in ("new-instance", "const-class"):
                    self.need_class(name, level, where, ran, mn)
            else:
                need = self.levels.get(name)
                if need is not None and need > level:
                    self.fault(f"framework class {name} needs API {need}: {mn} in {where} {ran}")

    def need_class(self, name, level, where, ran, what):
        need = self.class_level(name)
        if need > level:
            self.fault(f"class {name} needs API {need} (a framework supertype added then): "
                       f"{what} in {where} {ran}")
        elif need > self.min_sdk:
            self.guarded += 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--table", required=True)
    ap.add_argument("--min-sdk", type=int, required=True)
    ap.add_argument("dexdump")
    args = ap.parse_args()
    faults = []
    levels = load_table(args.table, faults)
    classes = parse_dex(args.dexdump)
    if not classes:
        print("no classes in the dexdump output (has dexdump's format changed?)")
        return 1
    checker = Checker(classes, levels, args.min_sdk)
    checker.faults = faults
    checker.run()
    if checker.calls == 0:
        checker.fault("no calls found in the code (has dexdump's format changed?)")
    for f in checker.faults:
        print(f)
    if checker.faults:
        return 1
    print(f"ok: {checker.calls} calls and {checker.overrides} overrides looked up, "
          f"{checker.guarded} above API {args.min_sdk} found guarded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
