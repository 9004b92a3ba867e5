"""`vantor reservation`: booking, listing, showing and ending rooms."""
import json

import pytest

GO_TOGETHER = "Error: --from and --until go together (omit both for a standing room)\n"
FORCE_NEEDS_YES = (
    "Error: --force releases every placement and training job in the room - confirm with --yes\n"
)
# Far enough ahead that the room is still waiting for its window.
WINDOW = ["--from", "2036-11-02T08:00:00Z", "--until", "2036-11-06T18:00:00Z"]


@pytest.fixture
def cli(vantor, emulator):
    """vantor against the emulator, without the version watch's probe in the journal."""

    def run(*args):
        return vantor(*args, "--server", emulator.url, env={"VANTOR_UPDATE_CHECK": "0"})

    return run


def room(name, flavor="r9700-2", **status):
    record = {"name": name, "flavor": flavor}
    if status:
        record["status"] = status
    return record


def placement_in(room_name, name, **sizes):
    return {"name": name, "reservation": room_name, "sizes": sizes}


@pytest.mark.parametrize(
    "args, message",
    [
        (["--from", "2026-11-02T08:00:00Z"], GO_TOGETHER),
        (["--until", "2026-11-06T18:00:00Z"], GO_TOGETHER),
        (
            ["--from", "2026-11-02 08:00", "--until", "2026-11-06T18:00:00Z"],
            'Error: --from: parsing time "2026-11-02 08:00" as "2006-01-02T15:04:05Z07:00": '
            'cannot parse " 08:00" as "T"\n',
        ),
        ([], 'Error: required flag(s) "flavor" not set\n'),
    ],
    ids=["from only", "until only", "from not RFC 3339", "no flavor"],
)
def test_create_checks_its_flags_before_any_request(cli, emulator, args, message):
    flavor = [] if "flavor" in message else ["--flavor", "r9700-2"]
    result = cli("reservation", "create", "ft-week", *flavor, *args)
    assert (result.code, result.stdout, result.stderr) == (1, "", message), result
    assert emulator.requests() == []


def test_create_books_a_standing_room_and_prints_it(cli, emulator):
    result = cli("reservation", "create", "ft-week", "--flavor", "r9700-2")
    assert (result.code, result.stderr) == (0, ""), result

    [request] = emulator.requests()
    assert (request.method, request.raw_path, request.query) == ("POST", "/v1/reservations", "")
    assert request.json == {"name": "ft-week", "flavor": "r9700-2"}, "no schedule: standing"
    assert len(request.header("Idempotency-Key")) == 32

    assert result.stdout == (
        "name:     ft-week\n"
        "flavor:   r9700-2\n"
        "phase:    Reserved\n"
        "price:    3.60 EUR/h, so far 0.00 EUR\n"
        "cards:    0=gpu-0, 1=gpu-1\n"
        "budget:   GPU 64/64 GiB free, compute 200/200, CPU 32/32, memory 128Gi/128Gi\n"
    )
    assert [r["name"] for r in emulator.items("reservations")] == ["ft-week"]


def test_create_with_a_window_sends_the_schedule(cli, emulator):
    result = cli("reservation", "create", "ft-week", "--flavor", "r9700-2", *WINDOW, "-o", "json")
    assert result.code == 0, result
    [request] = emulator.requests()
    assert request.json == {
        "name": "ft-week",
        "flavor": "r9700-2",
        "schedule": {"startTime": "2036-11-02T08:00:00Z", "endTime": "2036-11-06T18:00:00Z"},
    }
    printed = json.loads(result.stdout)
    assert printed["schedule"] == request.json["schedule"]
    assert printed["status"]["phase"] == "Pending", "a window in the future holds no cards yet"


def test_dry_run_posts_to_the_dry_run_path_and_books_nothing(cli, emulator):
    result = cli("reservation", "create", "ft-week", "--flavor", "r9700-2", *WINDOW, "--dry-run")
    assert (result.code, result.stderr) == (0, ""), result

    [request] = emulator.requests()
    assert (request.method, request.raw_path, request.query) == (
        "POST",
        "/v1/reservations",
        "dryRun=true",
    )
    assert request.json["schedule"]["endTime"] == "2036-11-06T18:00:00Z"
    # The reply of a dry run holds no phase yet: the room is not booked.
    assert result.stdout == (
        "name:     ft-week\n"
        "flavor:   r9700-2\n"
        "phase:    -\n"
        "price:    3.60 EUR/h\n"
        "cards:    0=gpu-0, 1=gpu-1\n"
        "budget:   GPU 64/64 GiB free, compute 200/200, CPU 32/32, memory 128Gi/128Gi\n"
    )
    assert emulator.items("reservations") == []


def test_show_prints_budget_and_payloads(cli, emulator):
    emulator.seed("reservations", [room("ft-week", phase="Reserved", message="cards held",
                                        eurPerHour="3.60", costSoFarEUR="7.20",
                                        cards=[{"index": 0, "device": "gpu-0"}, {"index": 1}])])
    emulator.seed(
        "model-placements",
        [
            placement_in("ft-week", "qwen", gpuMemoryGiB=20, gpuComputeShare=30, cpu="4",
                         memory="16Gi"),
            placement_in("ft-week", "llama", gpuMemoryGiB=64),
        ],
    )
    emulator.seed("training-jobs", [placement_in("ft-week", "lora", gpuMemoryGiB=8)])

    result = cli("room", "get", "ft-week")
    assert (result.code, result.stderr) == (0, ""), result
    [request] = emulator.requests()
    assert (request.method, request.raw_path) == ("GET", "/v1/reservations/ft-week")
    assert result.stdout == (
        "name:     ft-week\n"
        "flavor:   r9700-2\n"
        "phase:    Reserved (cards held)\n"
        "price:    3.60 EUR/h, so far 7.20 EUR\n"
        "cards:    0=gpu-0, 1\n"
        "budget:   GPU 36/64 GiB free, compute 145/200, CPU 24/32, memory 96Gi/128Gi\n"
        "  placement/qwen  20 GiB  30%  admitted on card(s) [0]\n"
        "  placement/llama  64 GiB  200%  refused: not enough free GPU memory in the room\n"
        "  training-job/lora  8 GiB  25%  admitted on card(s) [0]\n"
    )


def test_show_without_status_prints_name_and_flavor_only(cli, emulator):
    emulator.seed("reservations", [room("bare")])
    result = cli("reservation", "show", "bare")
    assert (result.code, result.stdout) == (0, "name:     bare\nflavor:   r9700-2\n"), result

    result = cli("reservation", "show", "bare", "-o", "yaml")
    assert result.stdout == "name: bare\nflavor: r9700-2\n"


def test_list_shows_a_row_per_room_in_server_order(cli, emulator):
    emulator.seed(
        "reservations",
        [
            room("zeta", phase="Reserved", eurPerHour="3.60"),
            room("alpha", flavor="r9700-1"),
            room("mid", flavor="r9700-4", phase="Pending"),
        ],
    )
    emulator.seed("model-placements", [placement_in("zeta", "qwen", gpuMemoryGiB=20)])
    result = cli("reservation", "ls")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "NAME   FLAVOR   PHASE     GPU GIB FREE  EUR/H\n"
        "zeta   r9700-2  Reserved  44/64         3.60\n"
        "alpha  r9700-1  -         -             -\n"
        "mid    r9700-4  Pending   128/128       -\n"
    )
    [request] = emulator.requests()
    assert (request.raw_path, request.params) == ("/v1/reservations", {"limit": ["100"]})


def test_list_structured_holds_every_room_of_every_page(cli, emulator):
    emulator.seed("reservations", [room(f"room-{i:03d}") for i in range(150)])
    result = cli("reservations", "list", "-o", "json")
    assert result.code == 0, result
    printed = json.loads(result.stdout)
    assert list(printed) == ["items"]
    assert [r["name"] for r in printed["items"]] == [f"room-{i:03d}" for i in range(150)]
    assert len(emulator.requests(path="/v1/reservations")) == 2

    emulator.reset()
    result = cli("reservation", "list", "-o", "json")
    assert result.stdout == '{\n  "items": []\n}\n'


def test_delete_force_needs_yes_before_any_request(cli, emulator):
    emulator.seed("reservations", [room("ft-week")])
    result = cli("reservation", "delete", "ft-week", "--force")
    assert (result.code, result.stdout, result.stderr) == (1, "", FORCE_NEEDS_YES), result
    assert emulator.requests() == []


def test_delete_is_refused_while_orders_run_and_forced_with_yes(cli, emulator):
    emulator.seed("reservations", [room("ft-week")])
    emulator.seed("model-placements", [placement_in("ft-week", "qwen", gpuMemoryGiB=20)])

    refused = cli("reservation", "delete", "ft-week")
    assert refused.code == 1 and refused.stdout == "", refused
    assert refused.stderr.startswith('Error: reservation "ft-week" still holds orders'), refused
    assert refused.stderr.endswith("(HTTP 409)\n"), refused
    [request] = emulator.requests()
    assert (request.method, request.raw_path, request.query) == (
        "DELETE",
        "/v1/reservations/ft-week",
        "",
    )

    emulator.clear()
    forced = cli("reservation", "delete", "ft-week", "--force", "--yes", "-o", "json")
    ended = "reservation ft-week ended - the cards are released, billing stops\n"
    assert (forced.code, forced.stdout, forced.stderr) == (0, ended, ""), forced
    [request] = emulator.requests()
    assert (request.method, request.raw_path, request.query) == (
        "DELETE",
        "/v1/reservations/ft-week",
        "force=true",
    )
    assert request.body == ""
    assert emulator.items("reservations") == []


def test_names_are_sent_as_one_escaped_segment(cli, emulator):
    result = cli("reservation", "show", "a/b c")
    assert result.code == 1, result
    [request] = emulator.requests()
    assert request.raw_path == "/v1/reservations/a%2Fb%20c"


@pytest.mark.parametrize(
    "args, message",
    [
        (["show"], "accepts 1 arg(s), received 0"),
        (["delete", "a", "b"], "accepts 1 arg(s), received 2"),
        (["create"], "accepts 1 arg(s), received 0"),
    ],
)
def test_argument_counts_use_the_exact_count_rule(cli, emulator, args, message):
    extra = ["--flavor", "r9700-2"] if args[0] == "create" else []
    result = cli("reservation", *args, *extra)
    assert (result.code, result.stderr) == (1, f"Error: {message}\n"), result
    assert emulator.requests() == []
