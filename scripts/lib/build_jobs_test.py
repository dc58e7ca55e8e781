"""scripts/lib/build-jobs: the job count of every script's build and test run is the
environment's CMAKE_BUILD_PARALLEL_LEVEL when that is a number of jobs, else the number
of processors.

    python3 scripts/lib/build_jobs_test.py
"""

import os
import subprocess
import unittest

BUILD_JOBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "build-jobs")


class BuildJobsTest(unittest.TestCase):
    def test_the_level_of_the_environment_else_the_processors(self):
        processors = subprocess.run(["nproc"], capture_output=True, text=True,
                                    check=True).stdout.strip()
        ignored = f"is not a number of jobs from 1 to 999999: using {processors} jobs"
        # (CMAKE_BUILD_PARALLEL_LEVEL or None for unset, jobs, what the error stream says)
        cases = [
            (None, processors, None),
            ("", processors, None),
            ("3", "3", None),
            ("03", "3", None),
            ("64", "64", None),
            ("999999", "999999", None),
            ("1000000", processors, ignored),
            # Past what the shell's arithmetic holds.
            ("99999999999999999999", processors, ignored),
            ("0", processors, ignored),
            ("-2", processors, ignored),
            ("junk", processors, ignored),
            ("2x", processors, ignored),
            (" 3", processors, ignored),
        ]
        for level, jobs, error in cases:
            with self.subTest(level=level):
                env = dict(os.environ)
                env.pop("CMAKE_BUILD_PARALLEL_LEVEL", None)
                if level is not None:
                    env["CMAKE_BUILD_PARALLEL_LEVEL"] = level
                done = subprocess.run([BUILD_JOBS], env=env, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, jobs + "\n")
                if error is None:
                    self.assertEqual(done.stderr, "")
                else:
                    self.assertEqual(done.stderr,
                                     f"CMAKE_BUILD_PARALLEL_LEVEL={level} {error}\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
