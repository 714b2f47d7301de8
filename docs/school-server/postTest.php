<?php
// POST a new test; 409 when a test has its tableName already (the test stays as it was).
require __DIR__ . '/db.php';

serve(function (): void {
    requireMethod('POST');
    $t = fields('testName', 'tableName', 'author', 'score2', 'score3', 'score4', 'score5',
                'class');
    $insert = database()->prepare(
        'INSERT INTO tests (table_name, test_name, author, class,
                            score_for_2, score_for_3, score_for_4, score_for_5)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
    try {
        $insert->execute([$t['tableName'], $t['testName'], $t['author'], $t['class'],
                          $t['score2'], $t['score3'], $t['score4'], $t['score5']]);
    } catch (PDOException $e) {
        // SQLSTATE 23000: the UNIQUE table_name refused it.
        if ($e->getCode() === '23000') {
            failure(409, 'a test with this tableName exists already');
        }
        throw $e;
    }
    reply(200, ['ok' => true]);
});
