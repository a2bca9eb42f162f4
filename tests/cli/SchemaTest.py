#!/usr/bin/env python3
"""Every JSON document of the console program against its schema in docs/schemas/.

    SchemaTest.py WRITER SCHEMAS_DIR

WRITER is the test executable that runs each command on the virtual loader and keeps what it
wrote as <schema>--<case>.json (the support report's archive as <schema>--<case>.tar.gz or .zip,
whose report.json is the document); SCHEMAS_DIR holds <schema>.schema.json.

Each schema must be a valid draft 2020-12 schema with its own $id; each document must be valid
against its schema, begin with "format" and "version", and stop being valid when a member its
schema does not name is added (so a member the program gains must be named in the schema: one
line there); every schema but the shared definitions must have a document.
"""
import importlib.metadata
import json
import os
import pathlib
import subprocess
import sys
import tarfile
import tempfile
import zipfile

import jsonschema

DRAFT = "https://json-schema.org/draft/2020-12/schema"
BASE = "https://kestova.invalid/utilities/schemas/"
SHARED = {"definitions"}


def load_schemas(folder):
    schemas = {}
    for path in sorted(folder.glob("*.schema.json")):
        schemas[path.name[: -len(".schema.json")]] = json.loads(path.read_text(encoding="utf-8"))
    return schemas


def validator_factory(schemas):
    """A validator for one schema that resolves the $refs between the files of the folder."""
    try:
        import referencing
        from referencing.jsonschema import DRAFT202012

        registry = referencing.Registry().with_resources(
            (s["$id"], referencing.Resource(contents=s, specification=DRAFT202012))
            for s in schemas.values())
        return lambda schema: jsonschema.Draft202012Validator(schema, registry=registry)
    except ImportError:  # jsonschema before 4.18, as Debian 12 ships it
        store = {s["$id"]: s for s in schemas.values()}
        return lambda schema: jsonschema.Draft202012Validator(
            schema, resolver=jsonschema.RefResolver.from_schema(schema, store=store))


def documents_in(folder):
    """(schema, case, text) of every document the writer kept."""
    for path in sorted(folder.iterdir()):
        name = path.name
        for suffix in (".json", ".tar.gz", ".zip"):
            if name.endswith(suffix):
                stem = name[: -len(suffix)]
                break
        else:
            raise SystemExit(f"{name}: not a document the writer keeps")
        schema, _, case = stem.partition("--")
        if suffix == ".json":
            yield schema, case, path.read_text(encoding="utf-8")
        elif suffix == ".tar.gz":
            with tarfile.open(path) as archive:
                member = next(m for m in archive.getmembers() if m.name.endswith("/report.json"))
                yield schema, case, archive.extractfile(member).read().decode("utf-8")
        else:
            with zipfile.ZipFile(path) as archive:
                member = next(n for n in archive.namelist() if n.endswith("/report.json"))
                yield schema, case, archive.read(member).decode("utf-8")


def main():
    writer, schemas_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    schemas = load_schemas(schemas_dir)
    failures = []
    for name, schema in schemas.items():
        try:
            jsonschema.Draft202012Validator.check_schema(schema)
        except jsonschema.SchemaError as error:
            failures.append(f"{name}.schema.json is no valid schema: {error.message}")
        if schema.get("$schema") != DRAFT:
            failures.append(f"{name}.schema.json: $schema is not draft 2020-12")
        if schema.get("$id") != f"{BASE}{name}.schema.json":
            failures.append(f"{name}.schema.json: $id is not {BASE}{name}.schema.json")
    validator = validator_factory(schemas)

    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, KESTOVA_JSON_DOCUMENTS=folder)
        run = subprocess.run([writer, "--gtest_brief=1"], env=environment, timeout=300)
        if run.returncode != 0:
            failures.append(f"the writer ended with status {run.returncode}")
        seen = set()
        count = 0
        for schema_name, case, text in documents_in(pathlib.Path(folder)):
            where = f"{schema_name}--{case}"
            count += 1
            if schema_name not in schemas or schema_name in SHARED:
                failures.append(f"{where}: no schema {schema_name}.schema.json")
                continue
            seen.add(schema_name)
            members = json.loads(text, object_pairs_hook=lambda pairs: pairs)
            if [key for key, _ in members[:2]] != ["format", "version"]:
                failures.append(f"{where}: does not begin with \"format\" and \"version\"")
            document = json.loads(text)
            check = validator(schemas[schema_name])
            errors = sorted(check.iter_errors(document), key=lambda e: list(e.absolute_path))
            for error in errors:
                path = "/".join(str(p) for p in error.absolute_path) or "(the document)"
                failures.append(f"{where}: {path}: {error.message}")
            if not errors:
                stranger = dict(document, not_in_the_schema=1)
                if check.is_valid(stranger):
                    failures.append(f"{where}: {schema_name}.schema.json lets a member it does "
                                    "not name through")
        for name in sorted(set(schemas) - SHARED - seen):
            failures.append(f"{name}.schema.json: no document of it was written")

    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"SchemaTest: {count} documents valid against {len(seen)} schemas "
          f"(jsonschema {importlib.metadata.version('jsonschema')})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
