<?php
// GET: every test record, in the order they were added.
require __DIR__ . '/db.php';

serve(function (): void {
    requireMethod('GET');
    $rows = database()->query(
        'SELECT table_name, test_name, author, class,
                score_for_2, score_for_3, score_for_4, score_for_5 FROM tests ORDER BY id');
    $tests = [];
    foreach ($rows as $row) {
        $tests[] = ['tableName' => $row['table_name'], 'testName' => $row['test_name'],
                    'author' => $row['author'], 'class' => $row['class'],
                    'score_for_2' => $row['score_for_2'], 'score_for_3' => $row['score_for_3'],
                    'score_for_4' => $row['score_for_4'], 'score_for_5' => $row['score_for_5']];
    }
    reply(200, $tests);
});
