"""The order of a benchmark's launches: every candidate in every place."""


def balanced_order(n, row):
    """Row `row` of a Williams square of n: over n rows every candidate takes
    every place once and, for an even n, follows every other candidate once."""
    first, low, high = [0], 1, n - 1
    while len(first) < n:
        first.append(low)
        low += 1
        if len(first) < n:
            first.append(high)
            high -= 1
    return [(place + row) % n for place in first]


def job_list(cands, page_names, runs, conditions):
    """Run by run, condition by condition, page by page (every condition sees
    the same machine load), the candidates of each block in an order that
    moves on from run to run: over len(cands) runs each candidate of a
    (condition, page) starts in every place, after every other one."""
    jobs = []
    blocks = [(cond, page) for cond in conditions for page in page_names]
    for run in range(runs):
        for block, (cond, page) in enumerate(blocks):
            for place, index in enumerate(balanced_order(len(cands), run + block)):
                jobs.append((run, cond, page, cands[index], place))
    return jobs
