"""zelktrace's benchmark: measurements, results as data, verdicts from the data."""
