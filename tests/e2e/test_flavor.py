"""`vantor flavor` and `vantor gpu-class`: the capacity catalogue and its bookable windows."""
import json

import pytest

SLOT_REPLY = {
    "flavor": "r9700-2",
    "class": "r9700",
    "units": 2,
    "hours": 6,
    "items": [
        {"start": "2026-11-02T08:00:00Z", "end": "2026-11-02T14:00:00Z"},
        {"start": "2026-11-03T22:30:00Z", "end": "2026-11-04T04:30:00Z"},
    ],
}


@pytest.fixture
def cli(api):
    return api


def flavor(name, **fields):
    return {"name": name, "gpuClass": "r9700", "cardCount": 1, "memoryGiB": 32,
            "computeShare": 100, "chargeFraction": "1", **fields}


def test_flavor_list_table(cli, emulator):
    emulator.seed(
        "flavors",
        [
            flavor("r9700-16g", gpus="0.5", cardCount=0, memoryGiB=16, computeShare=50,
                   eurPerHour=0.9, available=True),
            flavor("r9700-2", cardCount=2, memoryGiB=64, eurPerHour=1.5, available=False,
                   visibility="enterprise"),
            flavor("r9700-free"),
        ],
    )
    result = cli("flavors", "ls")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "FLAVOR      CLASS  CARDS  MEMORY  COMPUTE  PRICE       AVAILABLE  VISIBILITY\n"
        "r9700-16g   r9700  0.5    16 GiB  50%      0.90 EUR/h  yes        public\n"
        "r9700-2     r9700  2      64 GiB  100%     1.50 EUR/h  no         enterprise\n"
        "r9700-free  r9700  1      32 GiB  100%     -           ?          public\n"
    )
    [request] = emulator.requests()
    assert (request.method, request.raw_path, request.query) == ("GET", "/v1/compute/flavors", "")


def test_flavor_list_structured_keeps_taken_at_and_unknown_availability(cli, emulator):
    emulator.seed("flavors", [flavor("r9700-free")])
    result = cli("flavor", "list", "-o", "json")
    assert result.code == 0, result
    printed = json.loads(result.stdout)
    assert list(printed) == ["items", "takenAt"]
    assert printed["items"] == [
        {"name": "r9700-free", "gpuClass": "r9700", "cardCount": 1, "memoryGiB": 32,
         "computeShare": 100, "chargeFraction": "1"}
    ], "no price, no visibility and no availability are left out, not written as zero"


def test_gpu_class_list_table(cli, emulator):
    emulator.seed(
        "gpu-classes",
        [
            {"name": "r9700", "supply": 32, "sellableFree": 20, "surplusFree": 4,
             "eurPerHour": 1.8},
            {"name": "w7900", "supply": 8, "sellableFree": 0, "surplusFree": 0},
        ],
    )
    result = cli("gpuclass", "list")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "CLASS  SUPPLY  BOOKABLE  SURPLUS  PRICE\n"
        "r9700  32      20        4        1.80 EUR/h\n"
        "w7900  8       0         0        -\n"
    )
    result = cli("gpu-classes", "list", "-o", "yaml")
    assert result.stdout.startswith("items:\n    - name: r9700\n"), result


@pytest.mark.parametrize(
    "args, message",
    [
        (["flavor", "slots", "r9700-1"], "--hours is required (positive)"),
        (["flavor", "slots", "r9700-1", "--hours", "-2"], "--hours is required (positive)"),
        (["gpu-class", "slots", "r9700", "--hours", "3"],
         "--units and --hours are required (positive)"),
        (["gpu-class", "slots", "r9700", "--units", "2"],
         "--units and --hours are required (positive)"),
        (
            ["flavor", "slots", "--hours", "3"],
            "missing FLAVOR: vantor flavor slots needs it as its first argument\n"
            "  usage: vantor flavor slots FLAVOR --hours H [flags]\n"
            "  the names are in: vantor flavor list",
        ),
        (
            ["gpu-class", "slots", "a", "b"],
            "too many arguments: vantor gpu-class slots takes exactly one CLASS, got 2\n"
            "  usage: vantor gpu-class slots CLASS --units N --hours H [flags]\n"
            "  the names are in: vantor gpu-class list",
        ),
    ],
    ids=["no hours", "negative hours", "no units", "no class hours", "no flavor", "two classes"],
)
def test_slot_queries_check_locally(cli, emulator, args, message):
    result = cli(*args)
    assert (result.code, result.stdout, result.stderr) == (1, "", f"Error: {message}\n"), result
    assert emulator.requests() == []


def test_flavor_slots_table_is_in_the_local_time_zone(cli, emulator):
    path = "/v1/compute/flavors/r9700-2/slots"
    emulator.script("GET", path, [{"status": 200, "body": SLOT_REPLY}])
    result = cli("flavor", "slots", "r9700-2", "--hours", "6", "--same-fabric-domain",
                 env={"TZ": "Etc/GMT-2"})
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "START                      END\n"
        "2026-11-02T10:00:00+02:00  2026-11-02T16:00:00+02:00\n"
        "2026-11-04T00:30:00+02:00  2026-11-04T06:30:00+02:00\n"
    )
    [request] = emulator.requests()
    assert (request.raw_path, request.query) == (path, "hours=6&sameFabricDomain=true")


def test_slot_queries_send_their_parameters_in_key_order(cli, emulator):
    result = cli("flavor", "slots", "r9700-1", "--hours", "4", "-o", "json")
    assert result.code == 0, result
    printed = json.loads(result.stdout)
    assert (printed["flavor"], printed["class"], printed["hours"]) == ("r9700-1", "r9700", 4)
    assert len(printed["items"]) > 0

    result = cli("gpu-class", "slots", "r9700", "--units", "2", "--hours", "3",
                 "--same-fabric-domain", "-o", "yaml")
    assert result.code == 0, result
    assert result.stdout.startswith("class: r9700\nunits: 2\nhours: 3\nitems:\n"), result

    queries = [(r.raw_path, r.query) for r in emulator.requests()]
    assert queries == [
        ("/v1/compute/flavors/r9700-1/slots", "hours=4"),
        ("/v1/compute/gpu-classes/r9700/slots", "hours=3&sameFabricDomain=true&units=2"),
    ]


@pytest.mark.parametrize("output", [[], ["-o", "table"]])
def test_no_bookable_window_is_a_sentence(cli, emulator, output):
    result = cli("flavor", "slots", "r9700-1", "--hours", "700", *output)
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == "no bookable window for r9700-1 (700h) in the next 28 days\n"

    # The class in the sentence is the one the server answered for.
    result = cli("gpu-class", "slots", "w7900", "--units", "9", "--hours", "3", *output)
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == "no bookable window for 9 x w7900 (3h) in the next 28 days\n"


def test_no_bookable_window_structured_is_the_record_with_empty_items(cli, emulator):
    result = cli("flavor", "slots", "r9700-1", "--hours", "700", "-o", "json")
    assert result.code == 0, result
    assert json.loads(result.stdout) == {
        "flavor": "r9700-1",
        "class": "r9700",
        "units": 1,
        "hours": 700,
        "items": [],
    }


def test_unknown_flavor_is_the_servers_error(cli, emulator):
    result = cli("flavor", "slots", "h100-1", "--hours", "2")
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr.startswith("Error: ") and "(HTTP 404)" in result.stderr, result
