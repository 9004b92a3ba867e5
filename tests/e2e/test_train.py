"""`vantor train`: submitting, following, listing, showing, cancelling training jobs and their
logs and artifacts."""
import json
import re
import time

import pytest
import yaml

IMAGE = "registry.example.com/train@sha256:" + "ab" * 32
# A follow polls this often in tests (the default is 15 seconds).
FAST_POLL = {"VANTOR_UPDATE_CHECK": "0", "VANTOR_TEST_POLL_INTERVAL": "10ms"}
CLOCK = r"\d\d:\d\d:\d\d  "


@pytest.fixture
def cli(vantor, emulator):
    """vantor against the emulator, polling fast, without the version watch's probe."""

    def run(*args, **options):
        # --server first: words after "--" belong to the container.
        return vantor("--server", emulator.url, *args, env=FAST_POLL, **options)

    return run


def unclocked(stdout):
    """The lines of a follow with their local-time prefix checked and removed."""
    lines = []
    for line in stdout.splitlines():
        if re.match(CLOCK, line):
            line = line[len("00:00:00  "):]
        lines.append(line)
    return lines


def job_gets(emulator, name):
    return emulator.requests(method="GET", path=f"/v1/training-jobs/{name}")


# ---- submit: the record sent ----


@pytest.mark.parametrize(
    "args, message",
    [
        (["a", "b"], "at most one NAME argument (container arguments go after --)"),
        (
            ["my-run", "--", "train.py", "--epochs=3"],
            "--image is required with container arguments/env/secrets (the training image, "
            "digest-pinned)",
        ),
        (["r", "--secret", "hf"], "--image is required with container arguments/env/secrets "
         "(the training image, digest-pinned)"),
        (["r", "--data", "bucket"], '--data: want bucket/key, got "bucket"'),
        (["r", "--dest", "s3://b/"], '--dest: want bucket/key, got "b/"'),
        (["r", "--data-store", "store"], '--data-store: want STORE:PATH, got "store"'),
        (["r", "--output", ":path"], '--output: want STORE:PATH, got ":path"'),
        (["r", "--fallback", "st:p"], "--fallback needs --output (the primary store)"),
        (["r", "--output", "a:b", "--fallback", "st:"], '--fallback: want STORE:PATH, got "st:"'),
        (["r", "--image", IMAGE, "--env", "NOVALUE"], '--env "NOVALUE": want KEY=VALUE'),
        (
            ["r", "--start", "2026-11-02 08:00"],
            '--start: parsing time "2026-11-02 08:00" as "2006-01-02T15:04:05Z07:00": cannot '
            'parse " 08:00" as "T" (want RFC3339)',
        ),
        (
            ["r", "--end", "tomorrow"],
            '--end: parsing time "tomorrow" as "2006-01-02T15:04:05Z07:00": cannot parse '
            '"tomorrow" as "2006" (want RFC3339)',
        ),
        (["r", "-f", "missing.yaml"], "open missing.yaml: no such file or directory"),
    ],
)
def test_submit_rejects_bad_arguments_before_any_request(cli, emulator, args, message, tmp_path):
    result = cli("train", "submit", *args, cwd=tmp_path)
    assert (result.code, result.stdout, result.stderr) == (1, "", f"Error: {message}\n")
    assert emulator.requests() == []


def test_submit_owns_output_so_the_global_format_flag_is_unavailable(cli, emulator):
    short = cli("train", "submit", "r", "-o", "json", "--detach")
    assert short.code == 1 and "unknown shorthand flag: 'o'" in short.stderr, short
    help_text = cli("train", "submit", "--help").stdout
    assert "--output string" in help_text and "publish the artifact" in help_text
    assert "-o, --output" not in help_text
    flags = help_text.split("\nFlags:\n")[1]
    for hidden in ("--class", "--gpu-class", "--units"):
        assert hidden + " " not in flags, "deprecated flags are hidden"
    assert emulator.requests() == []


def test_submit_sends_every_flag_in_its_place(cli, emulator):
    emulator.seed("model-stores", [{"name": "hf", "type": "huggingface"}])
    result = cli(
        "train", "submit", "my-run",
        "--base-model", "Qwen/Qwen3-8B", "--workers", "2", "--image", IMAGE,
        "--command", "python", "--command", "-u", "--env", "A=x,y", "--env", "EMPTY=",
        "--secret", "hf-token", "--timeout", "6h", "--flavor", "r9700-1", "--gpu-memory", "48",
        "--data", "s3://bucket/prefix/", "--dest", "out/adapter.safetensors",
        "--s3-endpoint", "https://s3.example.com", "--start", "2036-11-02T08:00:00Z",
        "--end", "2036-11-02T20:00:00+01:00", "--epochs", "2", "--learning-rate", "1.0e-4",
        "--max-len", "2048", "--rank", "16", "--alpha", "32", "--grad-accum", "4",
        "--canary", "none", "--data-store", "s3store:data/set", "--output", "hf:org/repo",
        "--fallback", "s3store:adapters/", "--detach", "--", "train.py", "--epochs=3",
    )
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == 'training job "my-run" submitted (phase: Pending)\n'
    [request] = emulator.requests()
    assert (request.method, request.raw_path, request.query) == ("POST", "/v1/training-jobs", "")
    assert len(request.header("Idempotency-Key")) == 32
    assert request.json == {
        "name": "my-run",
        "baseModel": "Qwen/Qwen3-8B",
        "workers": 2,
        "container": {
            "image": IMAGE,
            "command": ["python", "-u"],
            "args": ["train.py", "--epochs=3"],
            "env": [{"name": "A", "value": "x,y"}, {"name": "EMPTY", "value": ""}],
            "secretRefs": ["hf-token"],
        },
        "timeout": "6h",
        "flavor": "r9700-1",
        "sizes": {"gpuMemoryGiB": 48},
        "data": {"bucket": "bucket", "key": "prefix/", "endpoint": "https://s3.example.com"},
        "output": {"bucket": "out", "key": "adapter.safetensors",
                   "endpoint": "https://s3.example.com"},
        "dataStore": {"store": "s3store", "path": "data/set"},
        "publish": {"primary": {"store": "hf", "path": "org/repo"},
                    "fallback": {"store": "s3store", "path": "adapters/"}},
        "schedule": {"startTime": "2036-11-02T08:00:00Z", "endTime": "2036-11-02T20:00:00+01:00"},
        "training": {"epochs": 2, "learningRate": "1.0e-4", "maxLen": 2048, "rank": 16,
                     "alpha": 32, "gradAccum": 4},
        "canary": "none",
    }


def test_a_bare_submit_sends_empty_references_and_no_container(cli, emulator):
    result = cli("train", "submit", "lora", "--base-model", "m", "--data", "bucket/prefix/",
                 "--detach")
    assert result.code == 0, result
    [request] = emulator.requests()
    assert request.json == {
        "name": "lora",
        "baseModel": "m",
        "data": {"bucket": "bucket", "key": "prefix/"},
        "output": {"bucket": "", "key": ""},
    }


def test_submit_lays_flags_over_the_spec_file(cli, emulator, tmp_path):
    spec = tmp_path / "training.yaml"
    spec.write_text(
        "name: from-file\n"
        "baseModel: base\n"
        "container:\n"
        f"    image: {IMAGE}\n"
        "    args: [old]\n"
        "publish:\n"
        "    primary: {store: a, path: b}\n"
        "schedule:\n"
        "    startTime: 2036-11-02T08:00:00Z\n"
    )
    result = cli("train", "submit", "-f", str(spec), "--class", "shared", "--gpu-class", "r9700",
                 "--units", "2", "--end", "2036-11-03T08:00:00Z", "--detach", "--", "x")
    assert result.code == 0, result
    assert result.stdout == 'training job "from-file" submitted (phase: Pending)\n'
    assert result.stderr == (
        "Flag --class has been deprecated, the class is derived from --workers (cluster when > 1,"
        " else dedicated)\n"
        "Flag --gpu-class has been deprecated, use --flavor (vantor flavor list)\n"
        "Flag --units has been deprecated, use --flavor (vantor flavor list)\n"
    )
    [request] = emulator.requests()
    assert request.json == {
        "name": "from-file",
        "baseModel": "base",
        "class": "shared",
        "container": {"image": IMAGE, "args": ["x"]},
        "gpuClass": "r9700",
        "units": 2,
        "data": {"bucket": "", "key": ""},
        "output": {"bucket": "", "key": ""},
        "publish": {"primary": {"store": "a", "path": "b"}},
        "schedule": {"startTime": "2036-11-02T08:00:00Z", "endTime": "2036-11-03T08:00:00Z"},
    }


def test_a_broken_spec_file_names_itself(cli, emulator, tmp_path):
    spec = tmp_path / "bad.yaml"
    spec.write_text("name: [unclosed\n")
    result = cli("train", "submit", "-f", str(spec))
    assert result.code == 1 and result.stderr.startswith(f"Error: parsing {spec}: "), result
    assert emulator.requests() == []


def test_dry_run_prints_the_server_rendering_as_yaml(cli, emulator):
    result = cli("train", "submit", "lora", "--base-model", "m", "--rank", "8", "--dry-run")
    assert (result.code, result.stderr) == (0, ""), result
    [request] = emulator.requests()
    assert (request.method, request.path, request.query) == (
        "POST", "/v1/training-jobs", "dryRun=true")
    printed = yaml.safe_load(result.stdout)
    assert printed["trainingJob"]["name"] == "lora"
    assert printed["trainingJob"]["training"] == {"rank": 8}
    assert printed["rendered"]["kind"] == "TrainingJob"
    assert emulator.items("training-jobs") == []


# ---- following a run ----


def test_submit_follows_the_run_to_its_artifact(cli, emulator):
    result = cli("train", "submit", "lora", "--base-model", "m", "--epochs", "2",
                 "--dest", "out/lora.safetensors")
    assert (result.code, result.stderr) == (0, ""), result
    lines = unclocked(result.stdout)
    digest = emulator.items("training-jobs")[0]["status"]["artifact"]["sha256"]
    assert lines == [
        'training job "lora" submitted (phase: Pending)',
        "Running epoch 0/2",
        "Running epoch 1/2 loss 1.1500",
        "Running epoch 2/2 loss 0.8167",
        "Succeeded epoch 2/2 loss 0.8167",
        f"artifact: s3://out/lora.safetensors (sha256 {digest})",
    ]
    assert all(re.match(CLOCK, line) for line in result.stdout.splitlines()[1:5])
    assert len(job_gets(emulator, "lora")) == 4


def script(emulator, name, steps, **job):
    emulator.seed("training-jobs", [dict({"name": name, "baseModel": "m"}, **job)])
    emulator.seed("training-scripts", [{"training": name, "steps": steps}])


def test_watch_prints_a_line_only_when_the_state_changes(cli, emulator):
    running = {"phase": "Running", "progress": {"epoch": 1, "epochs": 3, "loss": "0.9"}}
    script(emulator, "lora", [
        {"phase": "Pending"},
        {"phase": "Pending"},
        {"phase": "Pending", "message": "waiting for capacity"},
        running,
        running,
        {"phase": "Running", "progress": {"epoch": 2}},
        {"phase": "Succeeded", "progress": {"epoch": 3, "epochs": 3}},
    ])
    result = cli("train", "watch", "lora")
    assert (result.code, result.stderr) == (0, ""), result
    assert unclocked(result.stdout) == [
        "Pending",
        "Pending — waiting for capacity",
        "Running epoch 1/3 loss 0.9",
        "Running epoch 2",
        "Succeeded epoch 3/3",
    ]
    assert len(job_gets(emulator, "lora")) == 7


def test_a_failed_run_prints_the_failure_and_exits_1(cli, emulator):
    failure = {"category": "timeout", "reason": "DeadlineExceeded", "exitCode": 137,
               "attempt": 2, "message": "the 6h limit was reached in epoch 3"}
    script(emulator, "lora", [{"phase": "Failed", "failure": failure}])
    result = cli("train", "watch", "lora")
    assert result.code == 1, result
    assert unclocked(result.stdout) == [
        "Failed",
        "failure: timeout/DeadlineExceeded (exit 137) on attempt 2 - the runtime bound was "
        "reached",
        "  the 6h limit was reached in epoch 3",
    ]
    assert result.stderr == 'Error: training job "lora" failed\n'


def test_an_order_the_platform_refuses_fails_at_once(cli, emulator):
    flavors = emulator.items("flavors")
    for flavor in flavors:
        if flavor["name"] == "r9700-1":
            flavor["available"] = False
    emulator.seed("flavors", flavors)
    result = cli("train", "submit", "lora", "--base-model", "m", "--flavor", "r9700-1")
    assert result.code == 1, result
    assert unclocked(result.stdout) == [
        'training job "lora" submitted (phase: Pending)',
        "Failed",
        "failure: order/NoCapacity - the order was refused, nothing ran",
        '  flavor "r9700-1" has no free capacity',
    ]
    assert result.stderr == 'Error: training job "lora" failed\n'


@pytest.mark.parametrize(
    "stores, stdout, stderr",
    [
        (
            [{"name": "hf", "type": "huggingface"}],
            ["Training succeeded. Output: hf:org/repo (revision {hf})"],
            "",
        ),
        (
            [{"name": "hf", "type": "huggingface", "capabilities": {"write": False}},
             {"name": "s3", "type": "s3"}],
            ["Training succeeded. Output: s3:adapters/ (revision {s3})"],
            'Warning: primary store "hf" refused the artifact (NotWritable: the store\'s '
            'credential may not write), fallback "s3" used.\n',
        ),
        ([], [], "No store took the artifact (NoStoreAccepted).\n"),
    ],
    ids=["primary", "fallback", "none"],
)
def test_publication_outcomes(cli, emulator, stores, stdout, stderr):
    emulator.seed("model-stores", stores)
    result = cli("train", "submit", "lora", "--base-model", "m", "--epochs", "1",
                 "--output", "hf:org/repo", "--fallback", "s3:adapters/")
    assert (result.code, result.stderr) == (0, stderr), result
    publication = emulator.items("training-jobs")[0]["status"]["publication"]
    revisions = {
        key: (publication.get(key) or {}).get("revision") for key in ("primary", "fallback")
    }
    lines = unclocked(result.stdout)
    assert lines[:4] == [
        'training job "lora" submitted (phase: Pending)',
        "Running epoch 0/1",
        "Running epoch 1/1 loss 1.1500",
        "Publishing epoch 1/1 loss 1.1500 — publishing to hf:org/repo",
    ]
    assert lines[5:-1] == [
        line.format(hf=revisions["primary"], s3=revisions["fallback"]) for line in stdout
    ] + [
        "Kept as model lora-adapter (vantor://models/lora-adapter) - deliver again without "
        "training: vantor model copy lora-adapter --to STORE:PATH"
    ]
    assert lines[-1].startswith("artifact: s3://vantor-artifacts/training/lora/")


def test_watch_of_a_cancelled_job_ends_with_the_api_error(cli, emulator):
    result = cli("train", "watch", "gone")
    assert result.code == 1
    assert result.stdout == ""
    assert result.stderr.startswith('Error: training job "gone" not found'), result


def test_ctrl_c_ends_the_wait_between_polls(vantor_pty, emulator):
    script(emulator, "lora", [{"phase": "Running"}])
    session = vantor_pty.spawn("train", "watch", "lora", "--server", emulator.url,
                               env={"VANTOR_UPDATE_CHECK": "0"})
    session.expect(CLOCK + "Running")
    started = time.monotonic()
    session.send("\x03")
    code = session.wait(timeout=5)
    assert code != 0
    assert time.monotonic() - started < 3, "the 15-second wait did not end on Ctrl-C"
    assert len(job_gets(emulator, "lora")) == 1


# ---- list, show, artifact, cancel, logs ----


def test_list_shows_progress_and_the_flavor_fallback(cli, emulator):
    emulator.seed("training-jobs", [
        {"name": "a", "baseModel": "qwen", "class": "dedicated", "flavor": "r9700-1",
         "status": {"phase": "Running", "progress": {"epoch": 2, "epochs": 3, "loss": "0.71"}},
         "createdAt": "2020-01-01T00:00:00Z"},
        {"name": "b", "baseModel": "llama", "gpuClass": "r9700", "units": 2,
         "status": {"phase": "Pending"}},
        {"name": "c", "baseModel": "m"},
    ])
    result = cli("train", "ls")
    assert (result.code, result.stderr) == (0, ""), result
    lines = result.stdout.splitlines()
    assert lines[0] == "NAME  BASE   CLASS      FLAVOR    PHASE    PROGRESS             AGE"
    assert re.fullmatch(r"a     qwen   dedicated  r9700-1   Running  epoch 2/3 loss 0.71  \d+d",
                        lines[1]), lines[1]
    assert lines[2:] == [
        "b     llama  -          r9700 x2  Pending  -                    -",
        "c     m      -          -         -        -                    -",
    ]

    as_json = cli("train", "list", "-o", "json")
    assert [job["name"] for job in json.loads(as_json.stdout)["items"]] == ["a", "b", "c"]
    page = cli("train", "list", "--limit", "2", "-o", "json")
    body = json.loads(page.stdout)
    assert [job["name"] for job in body["items"]] == ["a", "b"] and body["hasMore"] is True
    assert emulator.requests(method="GET")[-1].query == "limit=2"


def test_show_prints_the_job_as_yaml_or_json(cli, emulator):
    job = {"name": "a", "baseModel": "qwen", "data": {"bucket": "d", "key": "k"},
           "output": {"bucket": "", "key": ""}, "status": {"phase": "Running"}}
    emulator.seed("training-jobs", [job])
    result = cli("train", "get", "a")
    assert result.code == 0, result
    assert yaml.safe_load(result.stdout) == job
    assert json.loads(cli("train", "show", "a", "-o", "json").stdout) == job


@pytest.mark.parametrize(
    "s3, stdout",
    [
        ({"bucket": "b", "key": "k/adapter.safetensors"},
         "s3://b/k/adapter.safetensors\nsha256: abc\n"),
        ({"bucket": "b", "key": "k", "endpoint": "https://s3.example.com"},
         "s3://b/k @ https://s3.example.com\nsha256: abc\n"),
    ],
    ids=["platform datastore", "own endpoint"],
)
def test_artifact_prints_location_and_digest(cli, emulator, s3, stdout):
    artifact = {"s3": s3, "sha256": "abc"}
    emulator.seed("training-jobs", [{"name": "a", "status": {"phase": "Succeeded",
                                                             "artifact": artifact}}])
    result = cli("train", "artifact", "a")
    assert (result.code, result.stdout, result.stderr) == (0, stdout, ""), result
    assert json.loads(cli("train", "artifact", "a", "-o", "json").stdout) == artifact


def test_artifact_before_there_is_one(cli, emulator):
    emulator.seed("training-jobs", [{"name": "a", "status": {"phase": "Running"}}, {"name": "b"}])
    assert cli("train", "artifact", "a").stderr == "Error: no artifact (yet) - phase is Running\n"
    assert cli("train", "artifact", "b").stderr == "Error: no artifact (yet) - phase is -\n"


def test_cancel_asks_first_then_deletes(cli, emulator):
    emulator.seed("training-jobs", [{"name": "a"}])
    refused = cli("train", "cancel", "a")
    assert (refused.code, refused.stdout) == (1, "")
    assert refused.stderr == (
        'Error: cancelling "a" kills the job and frees its capacity - re-run with --yes\n'
    )
    assert emulator.requests() == []

    result = cli("train", "cancel", "a", "--yes")
    assert (result.code, result.stdout) == (0, 'training job "a" cancelled\n'), result
    [request] = emulator.requests()
    assert (request.method, request.path) == ("DELETE", "/v1/training-jobs/a")
    assert emulator.items("training-jobs") == []


def test_logs_of_a_finished_run_come_from_the_persisted_log(cli, emulator):
    assert cli("train", "submit", "lora", "--base-model", "m", "--epochs", "1").code == 0
    result = cli("train", "logs", "lora", "--time-format", "off")
    assert result.code == 0, result
    assert result.stdout.splitlines() == [
        "Running epoch 0/1",
        "Running epoch 1/1 loss 1.1500",
        "Succeeded epoch 1/1 loss 1.1500",
    ]
    assert "s3://vantor-logs/training/lora.log" in result.stderr
    [request] = emulator.requests(path="/v1/training-jobs/lora/logs")
    assert request.method == "GET"


def test_logs_of_a_running_job_come_from_its_worker_pod(cli, emulator):
    assert cli("train", "submit", "lora", "--base-model", "m", "--detach").code == 0
    assert cli("train", "show", "lora").code == 0, "a read starts the run"
    [pod] = emulator.items("pods")
    assert (pod["name"], pod["owner"]) == ("lora-worker-0", {"kind": "training", "name": "lora"})
    result = cli("train", "logs", "lora", "--time-format", "off")
    assert (result.code, result.stdout) == (0, "Running epoch 0/3\n"), result
    assert "lora-worker-0" in result.stderr


def test_one_name_commands_want_exactly_one_name(cli, emulator):
    for verb in ("show", "logs", "cancel", "watch", "artifact"):
        result = cli("train", verb)
        assert result.code == 1 and result.stderr.startswith("Error: missing NAME"), result
    assert emulator.requests() == []
