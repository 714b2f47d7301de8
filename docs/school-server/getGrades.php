<?php
// GET: every grade record, in the order they were added.
require __DIR__ . '/db.php';

serve(function (): void {
    requireMethod('GET');
    $rows = database()->query('SELECT student, class, test_name, grade FROM grades ORDER BY id');
    $grades = [];
    foreach ($rows as $row) {
        $grades[] = ['user' => $row['student'], 'class' => $row['class'],
                     'testName' => $row['test_name'], 'grade' => $row['grade']];
    }
    reply(200, $grades);
});
