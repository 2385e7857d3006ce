"""Results as data: every figure the benchmark measured, keyed by section,
stream and case, with what was skipped and why. Measuring writes them to a
JSON file; the tables and the verdicts read only this record, so both can be
made again from a saved file without measuring."""
import json
import os


class Results:
    def __init__(self, data=None):
        self.data = data or {"settings": {}, "facts": {}, "streams": {}, "figures": [], "skipped": []}

    # -- writing ------------------------------------------------------------
    def add(self, section, stream, case, **metrics):
        """Records metrics (wall, cpu, ipb, kib, ...) of one case on one stream."""
        for figure in self.data["figures"]:
            if (figure["section"], figure["stream"], figure["case"]) == (section, stream, case):
                figure.update(metrics)
                return
        self.data["figures"].append({"section": section, "stream": stream, "case": case, **metrics})

    def skip(self, section, case, why):
        """Records that a case (or a whole section, case "*") was not measured."""
        entry = {"section": section, "case": case, "why": why}
        if entry not in self.data["skipped"]:
            self.data["skipped"].append(entry)

    def stream(self, name, size, reports):
        self.data["streams"][name] = {"bytes": size, "reports": reports}

    def fact(self, name, value):
        self.data["facts"][name] = value

    # -- reading ------------------------------------------------------------
    def get(self, section, stream, case, metric):
        """A figure, or None when it was not measured."""
        for figure in self.data["figures"]:
            if (figure["section"], figure["stream"], figure["case"]) == (section, stream, case):
                return figure.get(metric)
        return None

    def why_skipped(self, section, case="*"):
        """Why a case (or its whole section) was skipped, or None."""
        for entry in self.data["skipped"]:
            if entry["section"] == section and entry["case"] in (case, "*"):
                return entry["why"]
        return None

    def size(self, stream):
        return self.data["streams"].get(stream, {}).get("bytes")

    def reports(self, stream):
        return self.data["streams"].get(stream, {}).get("reports")

    def facts(self, name, default=None):
        return self.data["facts"].get(name, default)

    @property
    def settings(self):
        return self.data["settings"]

    # -- the file -----------------------------------------------------------
    def save(self, path):
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        temporary = path + ".tmp"
        with open(temporary, "w") as out:
            json.dump(self.data, out, indent=1, sort_keys=True)
            out.write("\n")
        os.replace(temporary, path)

    @classmethod
    def load(cls, path):
        with open(path) as source:
            data = json.load(source)
        for key in ("settings", "facts", "streams", "figures", "skipped"):
            if key not in data:
                raise SystemExit(f"bench: {path}: not a results file (no {key})")
        return cls(data)
