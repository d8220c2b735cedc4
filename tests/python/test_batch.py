"""vlefit.batch: every deck fitted as vlefit.fit fits it alone, in the order
of the list, a deck that cannot be fitted as its exception in its place;
and the GIL free while fits run."""
import shutil
import threading

import pytest

import vlefit
from conftest import EXAMPLES, without_timing

pytestmark = pytest.mark.filterwarnings("ignore::vlefit.FitWarning")

DECKS = ["methane_pc.txt", "hexane_hr.txt", "methanol_pc_2b.txt", "co2_pc_quadrupolar.txt"]


def test_batch_is_the_fits_of_its_decks(tmp_path):
    paths = [EXAMPLES / d for d in DECKS]
    results = vlefit.batch([paths[0], tmp_path / "nothere.txt", *paths[1:]], jobs=3, fixed="m")
    assert len(results) == 5
    assert isinstance(results[1], vlefit.DeckError) and results[1].status == 1
    assert "nothere.txt" in str(results[1])
    for path, result in zip(paths, [results[0], *results[2:]]):
        assert isinstance(result, vlefit.FitResult)
        alone = vlefit.fit(path, fixed="m")
        assert without_timing(result.to_json()) == without_timing(alone.to_json())


def test_threads_of_each_deck_change_no_result():
    paths = [EXAMPLES / d for d in DECKS[:2]]
    one, three = (vlefit.batch(paths, jobs=2, starts=3, bootstrap=20, threads=t) for t in (1, 3))
    for a, b in zip(one, three):
        assert without_timing(a.to_json()) == without_timing(b.to_json())
    with pytest.raises(vlefit.OptionError):
        vlefit.batch(paths, threads=-1)


def test_a_folder_stands_for_its_decks(tmp_path):
    for d in DECKS[:2]:
        shutil.copy(EXAMPLES / d, tmp_path / d)
    results = vlefit.batch(tmp_path)
    assert [r.values for r in vlefit.batch(str(tmp_path))] == [r.values for r in results]
    # In name order: hexane before methane.
    assert [r.parameters["m"].start for r in results] == [vlefit.fit(tmp_path / d).parameters["m"].start
                                                          for d in sorted(DECKS[:2])]
    empty = tmp_path / "empty"
    empty.mkdir()
    with pytest.warns(vlefit.FitWarning):
        assert vlefit.batch([empty]) == []


def test_fits_run_while_python_runs():
    # Fits on two Python threads at once give the results they give alone:
    # the GIL is released while the C++ runs, and nothing is shared.
    alone = without_timing(vlefit.fit(EXAMPLES / "methanol_pc_2b.txt").to_json())
    found = [None, None]

    def work(k):
        found[k] = without_timing(vlefit.fit(EXAMPLES / "methanol_pc_2b.txt").to_json())

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert found == [alone, alone]


@pytest.mark.parametrize("jobs", [-1, 0, 4097])
def test_jobs_must_be_at_least_one(jobs):
    with pytest.raises(vlefit.OptionError, match=f"jobs = {jobs} is outside the accepted range 1 to 4096"):
        vlefit.batch([EXAMPLES / DECKS[0]], jobs=jobs)
