"""read_best_known: every set's table of best-known values, with each instance's file."""

from pathlib import Path

from ambling_heron_tools.readers import KnownValue, read_best_known

DATA = Path(__file__).resolve().parents[1] / "data"


def test_rows_name_their_files_and_values(tmp_path):
    # A TSPLIB table names its files and gives optima; a TSPTW table names instances whose files
    # add .tsptw, with best_known filled or empty (then the optimum column counts), and may list
    # an instance the set does not hold.
    tsplib = tmp_path / "tsplib"
    tsplib.mkdir()
    (tsplib / "best_known.csv").write_text("instance,optimum\nberlin52.tsp,7542\n")
    (tsplib / "berlin52.tsp").write_text("")
    dumas = tmp_path / "tsptw" / "dumas"
    dumas.mkdir(parents=True)
    (dumas / "best_known.csv").write_text(
        "instance,best_known,optimum\nn20w20.001,378,\nn40w40.001,,465\n"
    )
    (dumas / "n20w20.001.tsptw").write_text("")
    assert read_best_known(tmp_path) == [
        KnownValue("berlin52", "berlin52.tsp", tsplib / "berlin52.tsp", 7542, "tsplib"),
        KnownValue("n20w20.001", "n20w20.001", dumas / "n20w20.001.tsptw", 378, "tsptw"),
        KnownValue("n40w40.001", "n40w40.001", dumas / "n40w40.001.tsptw", 465, "tsptw"),
    ]


def test_every_file_of_data_with_a_value_is_read():
    known = {value.name: value for value in read_best_known(DATA)}
    assert known["n20w20.001"].value == 378
    assert known["n20w20.001"].family == "tsptw"
    held = {value.file for value in known.values() if value.file.exists()}
    files = set(DATA.glob("tsptw/*/*.tsptw")) | set(DATA.glob("tsplib/*.*tsp"))
    assert files <= held
