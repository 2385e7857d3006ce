#!/usr/bin/env python3
"""Checks of the benchmark itself, in seconds: the verdicts on a saved
results file (bench/fixtures/results.json, from a short run; its "note" says
which figures came from a stand-in), the
limits at their edges, the timed rounds on a stand-in command, and the
counting plugin. Run by CI: python3 bench/test_bench.py"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from zelkbench import cases, measure, procs, settings, targets, tools  # noqa: E402
from zelkbench.results import Results  # noqa: E402

FIXTURE = os.path.join(HERE, "fixtures", "results.json")


def verdicts(results):
    return {verdict.text.split(" (")[0]: verdict for verdict in targets.judge(results)}


def minimal(today_bytes=150_000_000):
    results = Results()
    results.data["settings"] = settings.as_record(settings.Settings(root=HERE))
    results.stream("today", today_bytes, 1000)
    return results


class FixtureVerdicts(unittest.TestCase):
    def setUp(self):
        self.results = Results.load(FIXTURE)
        self.found = verdicts(self.results)

    def test_every_target_judged_once(self):
        self.assertEqual(len(targets.judge(self.results)), len(targets.TARGETS))

    def test_known_outcomes(self):
        expected = {
            "today: node filter at least 500 MB/s": "met",
            "live latency median under 1 ms": "met",
            "today: x86-64 -c -j at most 17 instructions per input byte": "MISSED",  # 40.76 in the fixture
            "routing: armhf node filter at most 8 instructions per input byte": "MISSED",  # 21.87
            "routing: -c at most 17 instructions per input byte, callgrind": "met",  # 15.33
            "routing: -c at least twice the baseline": "skipped",
        }
        for title, status in expected.items():
            self.assertEqual(self.found[title].status, status, title)

    def test_a_skip_gives_its_reason(self):
        self.assertIn("needs baseline", self.found["routing: -c at least twice the baseline"].text)

    def test_judge_prints_tables_and_targets(self):
        done = subprocess.run([sys.executable, os.path.join(HERE, "bench.py"), "--judge", FIXTURE],
                              capture_output=True, text=True, check=True)
        for heading in ("== throughput, today mix", "== instructions per input byte under qemu-user", "== targets",
                        "== UDP input"):
            self.assertIn(heading, done.stdout)

    def test_round_trip_keeps_the_verdicts(self):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "again.json")
            self.results.save(path)
            again = Results.load(path)
        self.assertEqual(targets.judge(again), targets.judge(self.results))


class Limits(unittest.TestCase):
    def test_throughput_at_the_edge(self):
        for wall, status in ((1.0, "met"), (1.001, "MISSED")):
            results = minimal()
            results.add("throughput", "today", "c", wall=wall, cpu=wall)
            results.add("throughput", "today", "jq", wall=8.0, cpu=8.0)
            self.assertEqual(verdicts(results)["today: -c at least 150 MB/s and 8x jq -c ."].status, status)

    def test_cost_ratio_at_the_edge(self):
        for cpu, status in ((1.2, "met"), (1.21, "MISSED")):
            results = minimal()
            results.add("tables", "routing", "c", wall=1.0, cpu=1.0)
            results.add("tables", "routing", "heard-routes", wall=1.0, cpu=cpu)
            self.assertEqual(verdicts(results)["routing: --heard --routes within 1.2x of -c"].status, status)

    def test_a_figure_never_measured_is_not_judged(self):
        found = verdicts(minimal())
        self.assertEqual({v.status for v in found.values()}, {"skipped"})
        self.assertIn("not measured", found["live latency median under 1 ms"].text)


class Rounds(unittest.TestCase):
    def test_rounds_time_what_is_there_and_skip_the_rest(self):
        with tempfile.TemporaryDirectory() as root:
            config = settings.Settings(root=root, out="out", runs=3, jq_runs=1)
            os.makedirs(os.path.join(root, "out"))
            with open(config.stream("tiny"), "w") as stream:
                stream.write("{}\n" * 100)
            bench = measure.Bench(config, Results())
            bench.have = {"cat"}
            group = cases.Group("check", "check", ("tiny",), (
                cases.Timed("cat", "cat", (("cat",),)),
                cases.Timed("once", "cat once", (("cat",), ("cat",)), runs="jq_runs"),
                cases.Timed("absent", "absent", (("no-such-tool",),), needs=("--no-such-option",)),
            ))
            measure.run_group(bench, group)
            self.assertEqual(bench.results.get("check", "tiny", "cat", "runs"), 3)
            self.assertEqual(bench.results.get("check", "tiny", "once", "runs"), 1)
            self.assertGreater(bench.results.get("check", "tiny", "cat", "wall"), 0)
            self.assertIsNone(bench.results.get("check", "tiny", "absent", "wall"))
            self.assertEqual(bench.results.why_skipped("check", "absent"), "needs --no-such-option")

    def test_every_need_is_known(self):
        known = set(tools.TOOLS) | {"baseline", "yardstick", "call-lists"}
        for group in cases.GROUPS:
            keys = [case.key for case in group.cases]
            self.assertEqual(len(keys), len(set(keys)), group.section)
            for case in group.cases:
                for need in case.needs:
                    for part in need.split("|"):
                        self.assertTrue(part in known or part.startswith("--"), f"{group.section}/{case.key}: {part}")


@unittest.skipUnless(shutil.which("cc") and shutil.which("qemu-x86_64"), "needs cc and qemu-x86_64")
class Plugin(unittest.TestCase):
    def test_the_count_is_exact_and_grows_with_the_input(self):
        with tempfile.TemporaryDirectory() as scratch:
            plugin = os.path.join(scratch, "insn_plugin.so")
            subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", plugin, os.path.join(HERE, "tools", "insn_plugin.c")],
                           check=True)
            small, large = os.path.join(scratch, "small"), os.path.join(scratch, "large")
            for path, size in ((small, 1000), (large, 100_000)):
                with open(path, "w") as out:
                    out.write("x\n" * (size // 2))
            wc = [shutil.which("wc"), "-l"]
            first = procs.qemu_instructions("qemu-x86_64", plugin, wc, small)
            self.assertEqual(first, procs.qemu_instructions("qemu-x86_64", plugin, wc, small))
            self.assertGreater(procs.qemu_instructions("qemu-x86_64", plugin, wc, large), first)


if __name__ == "__main__":
    unittest.main()
